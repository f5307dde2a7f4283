/*
 * Simulates a FlyCapture bus in memory, with one half for a test to control and the other
 * answering SDK-style calls. The control half adds or unplugs cameras, queues frames and errors,
 * and reads back what was recorded. On the SDK side a session is opened, connected to a camera and
 * set capturing before RetrieveBuffer can deliver; calls on a camera run through Bound, which logs
 * them with Enter, applies injected errors and finds the camera. Cameras, bus order, sessions and
 * the call log share mutex_, and changed_ wakes blocked retrievals when frames or sessions change.
 */
#include "sim/flycapture/SimFlyCaptureBackend.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <stdexcept>
#include <utility>

#include "platform/flycapture/Image.h"
#include "sim/usb/SimUsbBus.h"
#include "sim/usb/SimUsbPersonalityBase.h"

namespace VexaSim {

using VexaCore::FlyCapture2::ErrorType;
using VexaCore::FlyCapture2::GrabMode;
using VexaCore::FlyCapture2::Mode;

// State of one camera, kept for the life of the backend: unplugging only clears a flag. Because
// cameras_ holds these through unique_ptr, a CameraRec pointer stays good while other cameras are
// added, which RetrieveBuffer relies on when it lets go of the lock.
struct SimFlyCaptureBackend::CameraRec
{
    unsigned serial = 0;
    bool plugged = true;
    std::map<unsigned, unsigned> registers;   // defaults and written values
    // Keyed by the property type as an int. A type with no entry is answered with fixed default
    // values.
    std::map<int, Property> properties;
    TriggerMode trigger{};
    FC2Config config{0, GrabMode::BufferFrames, false};
    bool colour = false;
    // Full sensor size, the limit from which ModeSize works out what each mode allows.
    unsigned width = DefaultWidth;
    unsigned height = DefaultHeight;
    Format7PacketInfo packets{9000, 9000, 8};
    // The current image settings. Free-running and triggered frames take their size and pixel
    // format from here.
    Format7ImageSettings format{Mode::Mode0,        0, 0, DefaultWidth, DefaultHeight,
                                PixelFormat::Mono16};
    // Frames and queued errors share this one queue, so they come out in the order they were put
    // in.
    std::deque<Frame> queue;
    // When set, an empty queue is answered with a generated pattern instead of a time-out or a
    // wait.
    bool freeRun = false;
    // When clear, a retrieval on an empty queue reports Timeout at once without blocking.
    bool waitForFrames = false;
    // Number of free-run frames made so far. It goes into the pattern, so successive frames
    // differ.
    int frames = 0;
    // Device id on the mirrored USB bus, or -1 while the camera has never been plugged there.
    int busDevice = -1;
    bool triggerModel = false;
    // How many reads of the trigger register report busy after a capture start or a trigger;
    // busyLeft counts them down.
    int busyReads = 1;
    int busyLeft = 0;
    bool triggerStuck = false;
    int triggers = 0;

    std::vector<SimFlyRegisterAccess> registerAccesses;
    std::vector<Property> propertyReads;
    std::vector<SimFlyPropertyWrite> propertyWrites;
    std::vector<TriggerMode> triggerReads;
    std::vector<SimFlyTriggerWrite> triggerWrites;
    std::vector<FC2Config> configWrites;
    std::vector<Format7ImageSettings> format7Validations;
    std::vector<SimFlyFormat7Write> format7Writes;
    std::vector<unsigned> memoryChannelRestores;
};

namespace {

// Builds the text stored with a call in the log. The Describe overloads use snprintf with a fixed
// buffer, so a text that is too long is cut and still terminated.
std::string Describe(const VexaCore::FlyCapture2::Property& p)
{
    char text[160];
    std::snprintf(text, sizeof text,
                  "type=%d present=%d abs=%d onePush=%d onOff=%d auto=%d a=%u b=%u value=%g",
                  static_cast<int>(p.type), p.present, p.absControl, p.onePush, p.onOff,
                  p.autoManualMode, p.valueA, p.valueB, static_cast<double>(p.absValue));
    return text;
}

std::string Describe(const VexaCore::FlyCapture2::TriggerMode& t)
{
    char text[120];
    std::snprintf(text, sizeof text, "onOff=%d polarity=%u source=%u mode=%u parameter=%u", t.onOff,
                  t.polarity, t.source, t.mode, t.parameter);
    return text;
}

std::string Describe(const VexaCore::FlyCapture2::FC2Config& c)
{
    char text[80];
    std::snprintf(text, sizeof text, "timeout=%d mode=%d option=%d", c.grabTimeout,
                  static_cast<int>(c.grabMode), c.grabOption);
    return text;
}

std::string Describe(const VexaCore::FlyCapture2::Format7ImageSettings& s)
{
    char text[120];
    std::snprintf(text, sizeof text, "mode=%d offset=%u,%u size=%ux%u format=%u",
                  static_cast<int>(s.mode), s.offsetX, s.offsetY, s.width, s.height,
                  static_cast<unsigned>(s.pixelFormat));
    return text;
}

// Formats a single named argument for the call log, so Number("index", 3) gives "index=3".
std::string Number(const char* name, unsigned value)
{
    char text[48];
    std::snprintf(text, sizeof text, "%s=%u", name, value);
    return text;
}

// The largest image of a Format-7 mode: mode 1 bins by 2 both ways, mode 2 vertically.
void ModeSize(const VexaCore::FlyCapture2::Mode mode, unsigned width, unsigned height,
              unsigned* maxWidth, unsigned* maxHeight)
{
    *maxWidth = mode == Mode::Mode1 ? width / 2 : width;
    *maxHeight = mode == Mode::Mode0 ? height : height / 2;
}

} // namespace

// Derives the identifier from the serial alone, so a camera keeps it across unplugging and Connect
// can recompute it to find a match. Serial 1 gives 0xA5A5A5A4 in value[1] and 0xFFFFFFFE in
// value[3].
SimFlyCaptureBackend::PGRGuid SimFlyCaptureBackend::GuidOf(unsigned serial)
{
    PGRGuid guid;
    guid.value[0] = serial;
    guid.value[1] = serial ^ 0xA5A5A5A5u;
    guid.value[2] = 0x53494D46u;
    guid.value[3] = ~serial;
    return guid;
}

// Expected pixel of a free-run frame, public to the arithmetic only: frame 1, index 2 gives 2 * 5
// + 1 * 7 = 17. Results wrap at 65536. The first generated frame is number 1, not 0.
std::uint16_t SimFlyCaptureBackend::PatternValue(int frame, unsigned index)
{
    return static_cast<std::uint16_t>(index * 5u + static_cast<unsigned>(frame) * 7u);
}

SimFlyCaptureBackend::SimFlyCaptureBackend() = default;

// Takes the cameras still plugged off the mirrored bus, so a bus given to MirrorOnto must outlive
// this object.
SimFlyCaptureBackend::~SimFlyCaptureBackend()
{
    std::lock_guard<std::mutex> hold(mutex_);
    for (auto& camera : cameras_) {
        if (camera->plugged)
            MirrorUnplug(*camera);
    }
}

// --- Cameras ---

SimFlyCaptureBackend::CameraRec* SimFlyCaptureBackend::Find(unsigned serial) const
{
    // Looks through cameras_, not busOrder_, so an unplugged camera is found too and callers check
    // plugged themselves. The caller must hold mutex_.
    for (const auto& camera : cameras_) {
        if (camera->serial == serial)
            return camera.get();
    }
    return nullptr;
}

// Lookup for the control methods: an unknown serial throws instead of returning an Error. Callers
// hold mutex_ through a guard, which lets it go when the exception passes.
SimFlyCaptureBackend::CameraRec& SimFlyCaptureBackend::Need(unsigned serial) const
{
    CameraRec* camera = Find(serial);
    if (camera == nullptr)
        throw std::invalid_argument("SimFlyCaptureBackend: no camera " + std::to_string(serial));
    return *camera;
}

// A serial that is already known is left as it is, even if unplugged; Plug is what brings it back.
void SimFlyCaptureBackend::AddCamera(unsigned serial)
{
    std::lock_guard<std::mutex> hold(mutex_);
    if (Find(serial) != nullptr)
        return;
    auto camera = std::make_unique<CameraRec>();
    camera->serial = serial;
    cameras_.push_back(std::move(camera));
    // The position in busOrder_ is the index that the enumeration calls use.
    busOrder_.push_back(serial);
    MirrorPlug(*cameras_.back());
}

// Ends every connected session on the camera, which makes retrievals blocked on them answer
// NotConnected. Registers, properties and queued frames stay for a later Plug. Unplugging twice
// does nothing.
void SimFlyCaptureBackend::Unplug(unsigned serial)
{
    std::lock_guard<std::mutex> hold(mutex_);
    CameraRec& camera = Need(serial);
    if (!camera.plugged)
        return;
    camera.plugged = false;
    busOrder_.erase(std::remove(busOrder_.begin(), busOrder_.end(), serial), busOrder_.end());
    for (auto& [id, session] : sessions_) {
        if (session.serial == serial && session.connected) {
            session.connected = false;
            session.capturing = false;
            Release(session, static_cast<int>(ErrorType::NotConnected));
        }
    }
    MirrorUnplug(camera);
    // Blocked retrievals also test the plugged flag, so they are woken even if no session was
    // released above.
    changed_.notify_all();
}

// The camera returns at the end of the bus order: with A and B present, unplugging and plugging A
// makes B index 0 and A index 1. Old sessions stay disconnected and must call Connect again.
void SimFlyCaptureBackend::Plug(unsigned serial)
{
    std::lock_guard<std::mutex> hold(mutex_);
    CameraRec& camera = Need(serial);
    if (camera.plugged)
        return;
    camera.plugged = true;
    busOrder_.push_back(serial);
    MirrorPlug(camera);
}

// An unknown serial is answered with false rather than an exception.
bool SimFlyCaptureBackend::IsPlugged(unsigned serial) const
{
    std::lock_guard<std::mutex> hold(mutex_);
    const CameraRec* camera = Find(serial);
    return camera != nullptr && camera->plugged;
}

// Sets the bus for later plugging and unplugging; nothing is plugged onto it here. Call it before
// AddCamera if the cameras are to appear on the bus from the start.
void SimFlyCaptureBackend::MirrorOnto(SimUsbBus* bus, std::uint16_t vendorID,
                                      std::uint16_t productID)
{
    std::lock_guard<std::mutex> hold(mutex_);
    bus_ = bus;
    vendorID_ = vendorID;
    productID_ = productID;
    for (auto& camera : cameras_)
        camera->busDevice = -1;   // device ids belong to the old bus
}

// Called with mutex_ held, from AddCamera and Plug. Without a bus it does nothing.
void SimFlyCaptureBackend::MirrorPlug(CameraRec& camera)
{
    if (bus_ == nullptr)
        return;
    // The first time a new device is made and its id kept; later the same id is plugged again, so
    // the bus sees the same device return.
    if (camera.busDevice < 0)
        camera.busDevice = bus_->Plug(std::make_shared<SimGenericDevice>(vendorID_, productID_));
    else
        bus_->Plug(camera.busDevice);
}

void SimFlyCaptureBackend::MirrorUnplug(CameraRec& camera)
{
    if (bus_ != nullptr && camera.busDevice >= 0)
        bus_->Unplug(camera.busDevice);
}

// Writes into the same map as WriteRegister, so a later write from a session replaces the value.
// The call leaves no entry in the access records.
void SimFlyCaptureBackend::SetRegisterDefault(unsigned serial, unsigned address, unsigned value)
{
    std::lock_guard<std::mutex> hold(mutex_);
    Need(serial).registers[address] = value;
}

// Reads the stored value without logging or counting down the trigger's busy reads, unlike
// ReadRegister. An address never set gives 0.
unsigned SimFlyCaptureBackend::RegisterValue(unsigned serial, unsigned address) const
{
    std::lock_guard<std::mutex> hold(mutex_);
    const CameraRec& camera = Need(serial);
    auto found = camera.registers.find(address);
    return found != camera.registers.end() ? found->second : 0;
}

// Puts a property in place as if the camera already had it; propertyWrites records only what
// sessions set.
void SimFlyCaptureBackend::StoreProperty(unsigned serial, const Property& property)
{
    std::lock_guard<std::mutex> hold(mutex_);
    Need(serial).properties[static_cast<int>(property.type)] = property;
}

SimFlyCaptureBackend::Property SimFlyCaptureBackend::StoredProperty(unsigned serial,
                                                                    PropertyType type) const
{
    std::lock_guard<std::mutex> hold(mutex_);
    const CameraRec& camera = Need(serial);
    auto found = camera.properties.find(static_cast<int>(type));
    if (found != camera.properties.end())
        return found->second;
    // GetProperty answers with the same values for a type that was never stored. Change both
    // together, or the test's view and the session's view will differ.
    Property fresh{type, true, false, false, true, true, 1, 2, 0.5f};
    return fresh;
}

void SimFlyCaptureBackend::SetTriggerPolarity(unsigned serial, unsigned polarity)
{
    std::lock_guard<std::mutex> hold(mutex_);
    Need(serial).trigger.polarity = polarity;
}

SimFlyCaptureBackend::TriggerMode SimFlyCaptureBackend::StoredTrigger(unsigned serial) const
{
    std::lock_guard<std::mutex> hold(mutex_);
    return Need(serial).trigger;
}

SimFlyCaptureBackend::FC2Config SimFlyCaptureBackend::StoredConfig(unsigned serial) const
{
    std::lock_guard<std::mutex> hold(mutex_);
    return Need(serial).config;
}

void SimFlyCaptureBackend::SetColour(unsigned serial, bool colour)
{
    std::lock_guard<std::mutex> hold(mutex_);
    Need(serial).colour = colour;
}

// Changes the limits and the current image size together. If only the sensor changed, generated
// frames would keep the old size until the next SetFormat7Configuration. Mode, offsets and pixel
// format are left alone.
void SimFlyCaptureBackend::SetSensorSize(unsigned serial, unsigned width, unsigned height)
{
    std::lock_guard<std::mutex> hold(mutex_);
    CameraRec& camera = Need(serial);
    camera.width = width;
    camera.height = height;
    camera.format.width = width;
    camera.format.height = height;
}

void SimFlyCaptureBackend::SetPacketInfo(unsigned serial, const Format7PacketInfo& info)
{
    std::lock_guard<std::mutex> hold(mutex_);
    Need(serial).packets = info;
}

// --- Frames ---

void SimFlyCaptureBackend::QueueFrame(unsigned serial, unsigned rows, unsigned cols,
                                      PixelFormat format, std::vector<unsigned char> bytes)
{
    // The bytes are later handed to the image with a row stride of cols * 2, so they should be
    // laid out as two bytes per pixel.
    std::lock_guard<std::mutex> hold(mutex_);
    Frame frame;
    frame.rows = rows;
    frame.cols = cols;
    frame.format = format;
    frame.bytes = std::move(bytes);
    // An unknown serial throws here, before anything is queued or any waiter woken.
    Need(serial).queue.push_back(std::move(frame));
    changed_.notify_all();
}

// --- The software trigger ---

void SimFlyCaptureBackend::EnableTriggerModel(unsigned serial, int busyReads)
{
    // Turns the trigger register from plain storage into a simulated trigger: WriteRegister can
    // fire it and ReadRegister reports whether it is busy.
    std::lock_guard<std::mutex> hold(mutex_);
    CameraRec& camera = Need(serial);
    camera.triggerModel = true;
    // A negative count becomes 0, which means the trigger is ready at the first read. The new
    // count takes effect at the next StartCapture or trigger.
    camera.busyReads = std::max(0, busyReads);
}

// While on, and with the trigger model enabled, the trigger register reads as busy however often
// it is polled.
void SimFlyCaptureBackend::SetTriggerStuck(unsigned serial, bool on)
{
    std::lock_guard<std::mutex> hold(mutex_);
    Need(serial).triggerStuck = on;
}

// Counts the triggers that produced a frame; writes that were ignored are not included. An unknown
// serial gives 0 instead of throwing.
int SimFlyCaptureBackend::Triggers(unsigned serial) const
{
    std::lock_guard<std::mutex> hold(mutex_);
    for (const auto& camera : cameras_)
        if (camera->serial == serial)
            return camera->triggers;
    return 0;
}

// Expected pixel of a triggered frame: trigger 1 at x = 2, y = 3 gives 2 + 7 * 3 + 1 = 24,
// wrapping at 65536. Triggers are numbered from 1.
std::uint16_t SimFlyCaptureBackend::TriggerPatternValue(int trigger, unsigned x, unsigned y)
{
    return static_cast<std::uint16_t>(x + 7u * y + static_cast<unsigned>(trigger));
}

// Builds the frame at once and queues it, so it can be retrieved even while the register still
// reads busy. WriteRegister calls this with mutex_ held, so it must not lock again.
void SimFlyCaptureBackend::FireTrigger(CameraRec& camera)
{
    // Counted before the pixels are made, so the first frame carries trigger number 1 in its
    // pattern.
    ++camera.triggers;
    camera.busyLeft = camera.busyReads;
    Frame frame;
    frame.rows = camera.format.height;
    frame.cols = camera.format.width;
    frame.format = camera.format.pixelFormat;
    // Two bytes per pixel whatever the pixel format says.
    frame.bytes.resize(static_cast<std::size_t>(frame.rows) * frame.cols * 2);
    unsigned char* out = frame.bytes.data();
    for (unsigned y = 0; y < frame.rows; ++y)
        for (unsigned x = 0; x < frame.cols; ++x) {
            // Stored low byte first: 0x0123 goes out as 0x23, then 0x01.
            const std::uint16_t value = TriggerPatternValue(camera.triggers, x, y);
            *out++ = static_cast<unsigned char>(value & 0xFF);
            *out++ = static_cast<unsigned char>(value >> 8);
        }
    camera.queue.push_back(std::move(frame));
    changed_.notify_all();
}

// Lays a text out in registers after a header that holds words in its upper 16 bits. The count is
// the caller's and is not derived from the text, so a test can make the two disagree.
void SimFlyCaptureBackend::SetIdentityLeaf(unsigned serial, const std::string& text, unsigned words)
{
    constexpr unsigned entry = 0xFF100428u;
    constexpr unsigned leaf = 0xFF100468u;
    std::lock_guard<std::mutex> hold(mutex_);
    CameraRec& camera = Need(serial);
    camera.registers[entry] = 0xD1000010u;
    camera.registers[leaf] = words << 16;
    for (std::size_t i = 0; i < text.size(); i += 4) {
        unsigned word = 0;
        // Packs four characters into a register, the first in the top byte, and pads the last with
        // zeros: "ABCDE" becomes 0x41424344 and 0x45000000.
        for (std::size_t b = 0; b < 4; ++b) {
            const auto c = i + b < text.size() ? static_cast<unsigned char>(text[i + b]) : 0u;
            word |= static_cast<unsigned>(c) << (24 - 8 * b);
        }
        // The + 1 skips the header register, so the first four characters sit at leaf + 4 and the
        // next at leaf + 8.
        camera.registers[leaf + 4 * static_cast<unsigned>(i / 4 + 1)] = word;
    }
}

// Places an error among the frames, to be returned by the retrieval that reaches it. This differs
// from InjectError, which counts calls. The type must not be 0, since RetrieveBuffer takes 0 to
// mean a normal frame.
void SimFlyCaptureBackend::QueueError(unsigned serial, int type)
{
    std::lock_guard<std::mutex> hold(mutex_);
    Frame frame;
    frame.errorType = type;
    Need(serial).queue.push_back(std::move(frame));
    changed_.notify_all();
}

void SimFlyCaptureBackend::SetFreeRun(unsigned serial, bool on)
{
    std::lock_guard<std::mutex> hold(mutex_);
    Need(serial).freeRun = on;
    // Free running is one of the conditions a blocked retrieval waits for, so it has to be woken
    // to see the change.
    changed_.notify_all();
}

void SimFlyCaptureBackend::SetWaitForFrames(unsigned serial, bool on)
{
    std::lock_guard<std::mutex> hold(mutex_);
    Need(serial).waitForFrames = on;
}

// Lets a test know that retrievals are really blocked before it unplugs or stops something. The
// count covers all cameras. The mutex is let go during the wait, which is what allows the
// retrievals to get in; false means the time ran out first.
bool SimFlyCaptureBackend::WaitForWaitingRetrievals(int count, int timeoutMs) const
{
    std::unique_lock<std::mutex> hold(mutex_);
    return changed_.wait_for(hold, std::chrono::milliseconds(timeoutMs),
                             [&] { return waiting_ >= count; });
}

// --- Errors and the log ---

void SimFlyCaptureBackend::InjectError(unsigned serial, SimFlyOp op, int type, int nth)
{
    std::lock_guard<std::mutex> hold(mutex_);
    // Serial 0 matches calls for any camera and nth 0 matches every call. Otherwise only the nth
    // matching call fails, counted from this point.
    injections_.push_back({serial, op, type, nth, 0});
}

void SimFlyCaptureBackend::ClearErrors()
{
    std::lock_guard<std::mutex> hold(mutex_);
    injections_.clear();
}

// Logs a call and decides whether an injected error answers it. The caller must hold mutex_ and
// return at once if the result is not Ok, without doing the work.
SimFlyCaptureBackend::Error SimFlyCaptureBackend::Enter(SimFlyOp op, unsigned serial,
                                                        std::string record)
{
    int type = 0;
    for (Injection& injection : injections_) {
        if (injection.op != op || (injection.serial != 0 && injection.serial != serial))
            continue;
        // Counted even if an earlier injection has already supplied the error, so each nth refers
        // to matching calls, not to the errors handed out.
        ++injection.seen;
        // The first injection that applies wins. With nth = 2 the first call passes, the second
        // fails and the third passes again.
        if (type == 0 && (injection.nth == 0 || injection.seen == injection.nth))
            type = injection.type;
    }
    calls_.push_back({op, serial, std::move(record), type});
    return Error(type);
}

// Adds the outcome to the newest log entry once the work is done. A type that is already set there
// is kept.
void SimFlyCaptureBackend::SetLastType(const Error& error)
{
    // Only the call entered last under the lock that is still held; a waiting retrieval
    // records its own answer through its index.
    if (!calls_.empty() && calls_.back().type == 0)
        calls_.back().type = error.GetType();
}

std::vector<SimFlyCall> SimFlyCaptureBackend::Calls() const
{
    std::lock_guard<std::mutex> hold(mutex_);
    return calls_;
}

int SimFlyCaptureBackend::CountCalls(SimFlyOp op) const
{
    std::lock_guard<std::mutex> hold(mutex_);
    return static_cast<int>(std::count_if(calls_.begin(), calls_.end(),
                                          [op](const SimFlyCall& call) { return call.op == op; }));
}

// Counts by the serial logged at the time of the call, which is 0 where no camera could be
// determined.
int SimFlyCaptureBackend::CountCalls(SimFlyOp op, unsigned serial) const
{
    std::lock_guard<std::mutex> hold(mutex_);
    return static_cast<int>(
        std::count_if(calls_.begin(), calls_.end(), [op, serial](const SimFlyCall& call) {
            return call.op == op && call.serial == serial;
        }));
}

void SimFlyCaptureBackend::ClearCalls()
{
    std::lock_guard<std::mutex> hold(mutex_);
    calls_.clear();
}

// Generates the getters for the per-camera records. Each returns a copy made under the lock, so a
// test can walk it while sessions carry on, and each throws for an unknown serial.
#define VEXA_SIM_FLY_RECORDS(name, member, type)                                                   \
    std::vector<type> SimFlyCaptureBackend::name(unsigned serial) const                            \
    {                                                                                              \
        std::lock_guard<std::mutex> hold(mutex_);                                                  \
        return Need(serial).member;                                                                \
    }

VEXA_SIM_FLY_RECORDS(RegisterAccesses, registerAccesses, SimFlyRegisterAccess)
VEXA_SIM_FLY_RECORDS(PropertyReads, propertyReads, SimFlyCaptureBackend::Property)
VEXA_SIM_FLY_RECORDS(PropertyWrites, propertyWrites, SimFlyPropertyWrite)
VEXA_SIM_FLY_RECORDS(TriggerReads, triggerReads, SimFlyCaptureBackend::TriggerMode)
VEXA_SIM_FLY_RECORDS(TriggerWrites, triggerWrites, SimFlyTriggerWrite)
VEXA_SIM_FLY_RECORDS(ConfigWrites, configWrites, SimFlyCaptureBackend::FC2Config)
VEXA_SIM_FLY_RECORDS(Format7Validations, format7Validations,
                     SimFlyCaptureBackend::Format7ImageSettings)
VEXA_SIM_FLY_RECORDS(Format7Writes, format7Writes, SimFlyFormat7Write)
VEXA_SIM_FLY_RECORDS(MemoryChannelRestores, memoryChannelRestores, unsigned)

#undef VEXA_SIM_FLY_RECORDS

unsigned SimFlyCaptureBackend::SessionCamera(SessionId session) const
{
    std::lock_guard<std::mutex> hold(mutex_);
    auto found = sessions_.find(session);
    // A session keeps its serial after disconnecting, so connected must be tested too. 0 stands
    // for both an unknown and an unconnected session.
    return found != sessions_.end() && found->second.connected ? found->second.serial : 0;
}

int SimFlyCaptureBackend::NmrSessions() const
{
    std::lock_guard<std::mutex> hold(mutex_);
    return static_cast<int>(sessions_.size());
}

// --- The bus ---

SimFlyCaptureBackend::Error SimFlyCaptureBackend::GetNumOfCameras(unsigned* count)
{
    std::lock_guard<std::mutex> hold(mutex_);
    // Logged with serial 0, so an injection aimed at one particular camera doesn't match this
    // call.
    Error error = Enter(SimFlyOp::GetNumOfCameras, 0, "");
    // With an injected error the caller's count is left untouched.
    if (error.IsOk())
        *count = static_cast<unsigned>(busOrder_.size());
    return error;
}

SimFlyCaptureBackend::Error SimFlyCaptureBackend::GetCameraSerialNumberFromIndex(unsigned index,
                                                                                 unsigned* serial)
{
    std::lock_guard<std::mutex> hold(mutex_);
    // Looked up before Enter so that the log names the camera and an injection for its serial can
    // match. An index past the end is logged with serial 0.
    const unsigned found = index < busOrder_.size() ? busOrder_[index] : 0;
    Error error = Enter(SimFlyOp::GetCameraSerialNumberFromIndex, found, Number("index", index));
    if (!error.IsOk())
        return error;
    if (index >= busOrder_.size())
        error = ErrorType::NotFound;
    else
        *serial = found;
    // Enter logged the call as successful; this puts NotFound in its place when the index was out
    // of range.
    SetLastType(error);
    return error;
}

SimFlyCaptureBackend::Error SimFlyCaptureBackend::GetCameraFromIndex(unsigned index, PGRGuid* guid)
{
    std::lock_guard<std::mutex> hold(mutex_);
    // Same order as in GetCameraSerialNumberFromIndex: find the serial, log the call, then judge
    // the index.
    const unsigned found = index < busOrder_.size() ? busOrder_[index] : 0;
    Error error = Enter(SimFlyOp::GetCameraFromIndex, found, Number("index", index));
    if (!error.IsOk())
        return error;
    if (index >= busOrder_.size())
        error = ErrorType::NotFound;
    else
        *guid = GuidOf(found);
    SetLastType(error);
    return error;
}

SimFlyCaptureBackend::Error SimFlyCaptureBackend::GetCameraFromSerialNumber(unsigned serial,
                                                                            PGRGuid* guid)
{
    std::lock_guard<std::mutex> hold(mutex_);
    Error error = Enter(SimFlyOp::GetCameraFromSerialNumber, serial, Number("serial", serial));
    if (!error.IsOk())
        return error;
    const CameraRec* camera = Find(serial);
    // A camera that is known but unplugged counts as absent, as it would on a real bus.
    if (camera == nullptr || !camera->plugged)
        error = ErrorType::NotFound;
    else
        *guid = GuidOf(serial);
    SetLastType(error);
    return error;
}

// --- Sessions ---

SimFlyCaptureBackend::SessionId SimFlyCaptureBackend::OpenSession()
{
    std::lock_guard<std::mutex> hold(mutex_);
    // Ids only count up, so the id of a closed session doesn't come to mean a new one.
    const SessionId id = nextSession_++;
    sessions_[id] = Session{};
    return id;
}

void SimFlyCaptureBackend::CloseSession(SessionId session)
{
    std::lock_guard<std::mutex> hold(mutex_);
    sessions_.erase(session);
    // A retrieval blocked on this session wakes, finds the session gone and answers NotConnected.
    changed_.notify_all();
}

// Ends the waits in progress on a session. Each waiting retrieval remembers the count it started
// with, so a change tells it to stop even if the session has since been connected again; type is
// the error it then returns.
void SimFlyCaptureBackend::Release(Session& session, int type)
{
    ++session.releases;
    session.releaseType = type;
    changed_.notify_all();
}

// Logs the call and then finds the session's camera, with mutex_ held by the caller. Null means
// error is set and logged. An injected error comes before the connection check, so it is returned
// even for a session that isn't connected.
SimFlyCaptureBackend::CameraRec* SimFlyCaptureBackend::Bound(SessionId session, SimFlyOp op,
                                                             std::string record, Error& error)
{
    auto found = sessions_.find(session);
    // The serial stays after a disconnect, so a failed call is still logged under the camera last
    // used.
    const unsigned serial = found != sessions_.end() ? found->second.serial : 0;
    error = Enter(op, serial, std::move(record));
    if (!error.IsOk())
        return nullptr;
    CameraRec* camera =
        found != sessions_.end() && found->second.connected ? Find(serial) : nullptr;
    if (camera == nullptr || !camera->plugged) {
        error = ErrorType::NotConnected;
        SetLastType(error);
        return nullptr;
    }
    return camera;
}

// Binds a session to a plugged camera, chosen by identifier or, with a null guid, the first in bus
// order. The choice is made before Enter so that injections by serial can match.
SimFlyCaptureBackend::Error SimFlyCaptureBackend::Connect(SessionId session, const PGRGuid* guid)
{
    std::lock_guard<std::mutex> hold(mutex_);
    CameraRec* target = nullptr;
    if (guid == nullptr) {
        if (!busOrder_.empty())
            target = Find(busOrder_.front());
    } else {
        for (unsigned serial : busOrder_) {
            if (GuidOf(serial) == *guid)
                target = Find(serial);
        }
    }
    Error error = Enter(SimFlyOp::Connect, target != nullptr ? target->serial : 0,
                        guid == nullptr ? "first camera" : "by identifier");
    if (!error.IsOk())
        return error;
    auto found = sessions_.find(session);
    // An unknown session and a camera that isn't there both give NotFound.
    if (found == sessions_.end() || target == nullptr) {
        error = ErrorType::NotFound;
        SetLastType(error);
        return error;
    }
    Session& bound = found->second;
    // Connecting again without a Disconnect first ends the waits on the old binding with
    // NotConnected.
    if (bound.connected)
        Release(bound, static_cast<int>(ErrorType::NotConnected));
    bound.serial = target->serial;
    bound.connected = true;
    // A new binding never inherits capturing, so StartCapture has to follow.
    bound.capturing = false;
    return error;
}

SimFlyCaptureBackend::Error SimFlyCaptureBackend::Disconnect(SessionId session)
{
    std::lock_guard<std::mutex> hold(mutex_);
    auto found = sessions_.find(session);
    const unsigned serial = found != sessions_.end() ? found->second.serial : 0;
    Error error = Enter(SimFlyOp::Disconnect, serial, "");
    if (!error.IsOk())
        return error;
    if (found == sessions_.end() || !found->second.connected) {
        error = ErrorType::NotConnected;
        SetLastType(error);
        return error;
    }
    // The session itself stays and can connect again; only CloseSession removes it.
    found->second.connected = false;
    found->second.capturing = false;
    Release(found->second, static_cast<int>(ErrorType::NotConnected));
    return error;
}

// Answered without Enter, so it doesn't show in the call log and can't be made to fail by an
// injection.
bool SimFlyCaptureBackend::IsConnected(SessionId session)
{
    std::lock_guard<std::mutex> hold(mutex_);
    auto found = sessions_.find(session);
    if (found == sessions_.end() || !found->second.connected)
        return false;
    const CameraRec* camera = Find(found->second.serial);
    return camera != nullptr && camera->plugged;
}

// --- One camera ---

template <class Work>
SimFlyCaptureBackend::Error SimFlyCaptureBackend::OnCamera(SessionId session, SimFlyOp op,
                                                           std::string record, Work work)
{
    // Held while work runs. The mutex isn't recursive, so work must not call the public methods
    // that lock it.
    std::lock_guard<std::mutex> hold(mutex_);
    Error error;
    CameraRec* camera = Bound(session, op, std::move(record), error);
    if (camera == nullptr)
        return error;
    // Bound succeeded, so the session exists and the [] lookup doesn't create one.
    error = work(*camera, sessions_[session]);
    SetLastType(error);
    return error;
}

SimFlyCaptureBackend::Error SimFlyCaptureBackend::StartCapture(SessionId session)
{
    return OnCamera(session, SimFlyOp::StartCapture, "", [](CameraRec& camera, Session& bound) {
        bound.capturing = true;
        // A camera that has just started reports busy for the first busyReads polls, as after a
        // trigger.
        if (camera.triggerModel)
            camera.busyLeft = camera.busyReads;
        return Error();
    });
}

SimFlyCaptureBackend::Error SimFlyCaptureBackend::StopCapture(SessionId session)
{
    return OnCamera(session, SimFlyOp::StopCapture, "", [this](CameraRec&, Session& bound) {
        // Stopping a session that isn't capturing is an error, while starting one twice is
        // accepted.
        if (!bound.capturing)
            return Error(ErrorType::Failed);
        bound.capturing = false;
        // A retrieval blocked in another thread ends with Failed rather than waiting out its time.
        Release(bound, static_cast<int>(ErrorType::Failed));
        return Error();
    });
}

// Answers from the queue first, then from free running, and otherwise times out at once or waits.
// It can't use OnCamera, because the wait needs a unique_lock it can let go of, and other calls
// may be logged meanwhile.
SimFlyCaptureBackend::Error SimFlyCaptureBackend::RetrieveBuffer(SessionId session, Image* image)
{
    std::unique_lock<std::mutex> hold(mutex_);
    Error error;
    CameraRec* camera = Bound(session, SimFlyOp::RetrieveBuffer, "", error);
    if (camera == nullptr)
        return error;
    // The position of this call's own entry. After a wait the last entry may belong to another
    // thread, so SetLastType would mark the wrong one.
    const std::size_t callIndex = calls_.size() - 1;
    auto answer = [&](Error result) {
        calls_[callIndex].type = result.GetType();
        return result;
    };
    if (!sessions_[session].capturing)
        return answer(ErrorType::Failed);

    // Runs again after each successful wake, because another retrieval may have taken the frame
    // first. Each further wait starts with the full time-out.
    for (;;) {
        if (!camera->queue.empty()) {
            Frame frame = std::move(camera->queue.front());
            camera->queue.pop_front();
            // A queued error is used up by the one retrieval that returns it.
            if (frame.errorType != 0)
                return answer(Error(frame.errorType));
            image->SetData(frame.rows, frame.cols, frame.cols * 2, frame.format, frame.bytes.data(),
                           static_cast<unsigned>(frame.bytes.size()));
            return answer(ErrorType::Ok);
        }
        if (camera->freeRun) {
            const Format7ImageSettings& format = camera->format;
            const unsigned pixels = format.width * format.height;
            std::vector<unsigned char> bytes(static_cast<std::size_t>(pixels) * 2);
            // Raised before the pattern is made, so the first free-run frame is number 1.
            ++camera->frames;
            for (unsigned i = 0; i < pixels; ++i) {
                const std::uint16_t value = PatternValue(camera->frames, i);
                // Low byte first, the same layout as the triggered frames.
                bytes[2 * i] = static_cast<unsigned char>(value & 0xFF);
                bytes[2 * i + 1] = static_cast<unsigned char>(value >> 8);
            }
            image->SetData(format.height, format.width, format.width * 2, format.pixelFormat,
                           bytes.data(), static_cast<unsigned>(bytes.size()));
            return answer(ErrorType::Ok);
        }
        if (!camera->waitForFrames)
            return answer(ErrorType::Timeout);

        // Wait for a frame, a release or the grab time-out; the lock is let go meanwhile.
        const unsigned releases = sessions_[session].releases;
        // The session is looked up afresh each time, since it may be closed while the lock is
        // free. Comparing the release count catches a stop or disconnect that was followed by a
        // new start.
        auto woken = [&] {
            auto found = sessions_.find(session);
            return !camera->queue.empty() || camera->freeRun || found == sessions_.end() ||
                found->second.releases != releases || !camera->plugged;
        };
        // Announced while the lock is still held, so WaitForWaitingRetrievals can't see the count
        // before this thread is about to wait.
        ++waiting_;
        changed_.notify_all();
        bool ready = true;
        // A negative grab time-out waits without limit; otherwise it is in milliseconds.
        if (camera->config.grabTimeout < 0)
            changed_.wait(hold, woken);
        else
            ready = changed_.wait_for(hold, std::chrono::milliseconds(camera->config.grabTimeout),
                                      woken);
        --waiting_;
        auto found = sessions_.find(session);
        // A closed session or unplugged camera is checked first, then a release, then the
        // time-out. A frame that arrives together with a release therefore stays in the queue.
        if (found == sessions_.end() || !camera->plugged)
            return answer(ErrorType::NotConnected);
        if (found->second.releases != releases)
            return answer(Error(found->second.releaseType));
        if (!ready)
            return answer(ErrorType::Timeout);
    }
}

SimFlyCaptureBackend::Error SimFlyCaptureBackend::GetProperty(SessionId session, Property* property)
{
    return OnCamera(session, SimFlyOp::GetProperty, Describe(*property),
                    [property](CameraRec& camera, Session&) {
                        // Keeps what the caller passed in, before the answer overwrites it.
                        camera.propertyReads.push_back(*property);
                        const PropertyType type = property->type;
                        auto found = camera.properties.find(static_cast<int>(type));
                        *property = found != camera.properties.end()
                            ? found->second
                            : Property{type, true, false, false, true, true, 1, 2, 0.5f};
                        property->type = type;
                        return Error();
                    });
}

SimFlyCaptureBackend::Error
SimFlyCaptureBackend::SetProperty(SessionId session, const Property* property, bool broadcast)
{
    return OnCamera(session, SimFlyOp::SetProperty, Describe(*property),
                    [&](CameraRec& camera, Session&) {
                        // Only this camera changes; the broadcast flag is recorded and has no
                        // other effect.
                        camera.properties[static_cast<int>(property->type)] = *property;
                        camera.propertyWrites.push_back({*property, broadcast});
                        return Error();
                    });
}

SimFlyCaptureBackend::Error SimFlyCaptureBackend::GetTriggerMode(SessionId session,
                                                                 TriggerMode* mode)
{
    return OnCamera(session, SimFlyOp::GetTriggerMode, Describe(*mode),
                    [mode](CameraRec& camera, Session&) {
                        // Saved first because the next line replaces the caller's values.
                        camera.triggerReads.push_back(*mode);
                        *mode = camera.trigger;
                        return Error();
                    });
}

SimFlyCaptureBackend::Error
SimFlyCaptureBackend::SetTriggerMode(SessionId session, const TriggerMode* mode, bool broadcast)
{
    return OnCamera(session, SimFlyOp::SetTriggerMode, Describe(*mode),
                    [&](CameraRec& camera, Session&) {
                        // Takes effect for the next trigger write, which looks at onOff and source
                        // here.
                        camera.trigger = *mode;
                        camera.triggerWrites.push_back({*mode, broadcast});
                        return Error();
                    });
}

SimFlyCaptureBackend::Error SimFlyCaptureBackend::GetConfiguration(SessionId session,
                                                                   FC2Config* config)
{
    return OnCamera(session, SimFlyOp::GetConfiguration, "", [config](CameraRec& camera, Session&) {
        *config = camera.config;
        return Error();
    });
}

SimFlyCaptureBackend::Error SimFlyCaptureBackend::SetConfiguration(SessionId session,
                                                                   const FC2Config* config)
{
    return OnCamera(session, SimFlyOp::SetConfiguration, Describe(*config),
                    [config](CameraRec& camera, Session&) {
                        // The configuration belongs to the camera, so other sessions on it see it
                        // as well. A wait already running keeps its old time-out.
                        camera.config = *config;
                        camera.configWrites.push_back(*config);
                        return Error();
                    });
}

SimFlyCaptureBackend::Error SimFlyCaptureBackend::GetCameraInfo(SessionId session, CameraInfo* info)
{
    return OnCamera(session, SimFlyOp::GetCameraInfo, "", [info](CameraRec& camera, Session&) {
        *info = CameraInfo{};
        info->serialNumber = camera.serial;
        info->isColorCamera = camera.colour;
        std::snprintf(info->modelName, sizeof info->modelName, "%s", "Simulated FlyCapture camera");
        std::snprintf(info->vendorName, sizeof info->vendorName, "%s", "Simulation");
        return Error();
    });
}

SimFlyCaptureBackend::Error SimFlyCaptureBackend::RestoreFromMemoryChannel(SessionId session,
                                                                           unsigned channel)
{
    return OnCamera(session, SimFlyOp::RestoreFromMemoryChannel, Number("channel", channel),
                    [channel](CameraRec& camera, Session&) {
                        // The restore is only recorded; registers, properties and format keep
                        // their values.
                        camera.memoryChannelRestores.push_back(channel);
                        return Error();
                    });
}

SimFlyCaptureBackend::Error SimFlyCaptureBackend::WriteRegister(SessionId session, unsigned address,
                                                                unsigned value, bool broadcast)
{
    return OnCamera(session, SimFlyOp::WriteRegister,
                    Number("address", address) + " " + Number("value", value),
                    [&](CameraRec& camera, Session& bound) {
                        // Recorded before the trigger check, so a write that fires nothing still
                        // shows up.
                        camera.registerAccesses.push_back({true, address, value, broadcast});
                        if (camera.triggerModel && address == TriggerRegister) {
                            // Fires only on the exact value, while this session captures and the
                            // trigger is on with source 7. Any other write to this register
                            // succeeds without effect, and nothing is stored for it.
                            if (value == TriggerFire && bound.capturing && camera.trigger.onOff &&
                                camera.trigger.source == 7)
                                FireTrigger(camera);
                            return Error();
                        }
                        camera.registers[address] = value;
                        return Error();
                    });
}

SimFlyCaptureBackend::Error SimFlyCaptureBackend::ReadRegister(SessionId session, unsigned address,
                                                               unsigned* value)
{
    return OnCamera(session, SimFlyOp::ReadRegister, Number("address", address),
                    [&](CameraRec& camera, Session&) {
                        auto found = camera.registers.find(address);
                        *value = found != camera.registers.end() ? found->second : 0;
                        // With the model on, the register's stored value is replaced by the busy
                        // state.
                        if (camera.triggerModel && address == TriggerRegister) {
                            *value = camera.triggerStuck || camera.busyLeft > 0 ? TriggerFire : 0;
                            // Counted down after the answer is formed: with busyReads = 2, two
                            // reads return TriggerFire and the third returns 0. Polling alone
                            // moves it on, not time.
                            camera.busyLeft = std::max(0, camera.busyLeft - 1);
                        }
                        // Recorded last so that the entry holds the value the caller received.
                        camera.registerAccesses.push_back({false, address, *value, false});
                        return Error();
                    });
}

SimFlyCaptureBackend::Error SimFlyCaptureBackend::GetFormat7Info(SessionId session,
                                                                 Format7Info* info, bool* supported)
{
    return OnCamera(
        session, SimFlyOp::GetFormat7Info, Number("mode", static_cast<unsigned>(info->mode)),
        [&](CameraRec& camera, Session&) {
            // A 1001 x 800 sensor gives 500 x 400 in mode 1 and 1001 x 400 in mode 2, as the
            // halves are rounded down.
            ModeSize(info->mode, camera.width, camera.height, &info->maxWidth, &info->maxHeight);
            *supported = true;
            return Error();
        });
}

SimFlyCaptureBackend::Error
SimFlyCaptureBackend::ValidateFormat7Settings(SessionId session,
                                              const Format7ImageSettings* settings, bool* valid,
                                              Format7PacketInfo* packetInfo)
{
    return OnCamera(session, SimFlyOp::ValidateFormat7Settings, Describe(*settings),
                    [&](CameraRec& camera, Session&) {
                        // Recorded whether or not the settings turn out to be valid.
                        camera.format7Validations.push_back(*settings);
                        unsigned maxWidth = 0;
                        unsigned maxHeight = 0;
                        // Limits depend on the mode asked about, not the current one. On a sensor
                        // 640 wide, mode 0 with offset 10 accepts a width of 630 but not 631.
                        ModeSize(settings->mode, camera.width, camera.height, &maxWidth,
                                 &maxHeight);
                        *valid = settings->width > 0 && settings->height > 0 &&
                            settings->offsetX + settings->width <= maxWidth &&
                            settings->offsetY + settings->height <= maxHeight;
                        *packetInfo = camera.packets;
                        // Settings that don't fit are still a successful call; the verdict is in
                        // *valid.
                        return Error();
                    });
}

// A packet size must be a whole, non-zero number of units within the maximum.
SimFlyCaptureBackend::Error SimFlyCaptureBackend::SetFormat7Configuration(
    SessionId session, const Format7ImageSettings* settings, unsigned packetSize)
{
    return OnCamera(session, SimFlyOp::SetFormat7Configuration,
                    Describe(*settings) + " " + Number("packet", packetSize),
                    [&](CameraRec& camera, Session&) {
                        // Kept even when the packet size is refused below, so a test can see the
                        // attempt.
                        camera.format7Writes.push_back({*settings, packetSize});
                        const Format7PacketInfo& packets = camera.packets;
                        // The unit is tested for 0 before it is used as a divisor. With a unit of
                        // 8 and a maximum of 9000, 8992 and 9000 pass, 8996 isn't a whole number
                        // of units and 9008 is too large.
                        if (packetSize == 0 || packets.unitBytesPerPacket == 0 ||
                            packetSize % packets.unitBytesPerPacket != 0 ||
                            packetSize > packets.maxBytesPerPacket)
                            return Error(ErrorType::InvalidArgument);
                        // Reached only with an accepted packet size, so a refused call leaves the
                        // old format in force. Later generated frames use the new size.
                        camera.format = *settings;
                        return Error();
                    });
}

} // namespace VexaSim
