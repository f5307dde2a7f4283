/*
 * Plays a device that starts as a boot loader, leaves the bus when told to jump, and later comes
 * back under a new identity. Control requests go to the boot loader code until the return; after
 * it they go to the post-boot camera if one was set, or else to a small built-in firmware answer.
 * A jump sets the awaiting state, and the hook on bus calls, the delay thread or an explicit call
 * ends it, all through the same ComeBack. One mutex guards the state and a second the delay
 * thread, and the work of coming back is done outside the first because other objects are called
 * there.
 */
#include "sim/usb/SimFx3Bridge.h"

#include <algorithm>
#include <chrono>
#include <cstring>
#include <string>

#include "device/usb/VexaUSBVendorID.h"
#include "sim/usb/SimFx3Camera.h"
#include "sim/usb/SimUsbBus.h"

namespace VexaSim {
namespace {

constexpr uint8_t kVendorOut = 0x40;
constexpr uint8_t kVendorIn = 0xC0;
constexpr uint8_t kProbe = 0x22;
constexpr uint8_t kBeforeLoad = 0xA1;
constexpr uint8_t kLoad = 0xA0;
constexpr int kProbeLength = 40;
constexpr int kMaxRun = 4096;

// Gives eight digits with leading zeros, so 0x100 reads 0x00000100 in a violation message.
std::string Hex(uint32_t value)
{
    char text[16];
    std::snprintf(text, sizeof text, "0x%08X", value);
    return text;
}

} // namespace

SimFx3Bridge::SimFx3Bridge(uint16_t vendorID, uint16_t productID, bool firmwareRunning)
    : SimUsbPersonalityBase("FX3 bridge", vendorID, productID),
      firmwareRunning_(firmwareRunning),
      vendorID_(vendorID),
      productID_(productID)
{
    const std::pair<uint32_t, uint32_t> regions[] = {
        {0x00000000u, 0x10000u}, {0x10000000u, 0x2000u}, {0x40000000u, 0x80000u},
        {0xE0000000u, 0x40000u}, {0xF0000000u, 0x8000u},
    };
    // Cells are wider than a byte so that -1 can mean "never loaded", which no loaded byte (0 to
    // 255) can be confused with.
    for (auto [base, size] : regions)
        memory_.push_back({base, size, std::vector<int16_t>(size, -1)});
}

SimFx3Bridge::~SimFx3Bridge()
{
    // The delay thread uses this object, so it must have ended before the members are destroyed.
    CancelReturn();
}

void SimFx3Bridge::Attach(SimDeviceLink* link)
{
    SimUsbPersonalityBase::Attach(link);
    // A return choice made before the device had a link could not install its hook, so it is
    // installed now. The mode is read under the lock, but the hook is installed after the lock is
    // released.
    bool hooked = false;
    {
        std::lock_guard<std::mutex> hold(mutex_);
        hooked = returnMode_ == ReturnMode::AtCall || returnMode_ == ReturnMode::AfterListings;
    }
    if (hooked)
        InstallHook();
}

void SimFx3Bridge::SetProbeWithoutFirmware(int answer)
{
    std::lock_guard<std::mutex> hold(mutex_);
    // An answer of 40 would look like running firmware, so anything above 39 becomes 39. Negative
    // codes pass unchanged.
    probeWithoutFirmware_ = std::min(answer, kProbeLength - 1);
}

void SimFx3Bridge::SetJumpAnswer(int answer)
{
    std::lock_guard<std::mutex> hold(mutex_);
    jumpAnswer_ = answer;
}

void SimFx3Bridge::SetPostBootIdentity(uint16_t vendorID, uint16_t productID)
{
    std::lock_guard<std::mutex> hold(mutex_);
    // The flag records that an identity was chosen, so no vendor or product value has to be
    // reserved for "not set". ComeBack looks at it only when there is no post-boot camera.
    postBootSet_ = true;
    postBootVendorID_ = vendorID;
    postBootProductID_ = productID;
}

void SimFx3Bridge::ReturnOnRelease()
{
    std::lock_guard<std::mutex> hold(mutex_);
    returnMode_ = ReturnMode::OnRelease;
}

void SimFx3Bridge::ReturnAtCall(const SimCallMatch& match, int nth, std::function<void()> then)
{
    {
        std::lock_guard<std::mutex> hold(mutex_);
        returnMode_ = ReturnMode::AtCall;
        returnMatch_ = match;
        returnCount_ = nth;
        returnThen_ = std::move(then);
        // Counting starts afresh with a new choice; a later jump resets it again.
        matchedSinceJump_ = 0;
    }
    InstallHook();
}

void SimFx3Bridge::ReturnAfterListings(int n)
{
    {
        std::lock_guard<std::mutex> hold(mutex_);
        returnMode_ = ReturnMode::AfterListings;
        returnCount_ = n;
        matchedSinceJump_ = 0;
    }
    InstallHook();
}

void SimFx3Bridge::ReturnAfterMs(int ms)
{
    std::lock_guard<std::mutex> hold(mutex_);
    returnMode_ = ReturnMode::AfterMs;
    // Control reads the delay at the moment a jump succeeds, so it has to be chosen before the
    // jump it is meant for.
    returnDelayMs_ = ms;
}

void SimFx3Bridge::NeverReturn()
{
    std::lock_guard<std::mutex> hold(mutex_);
    returnMode_ = ReturnMode::Never;
}

void SimFx3Bridge::Return()
{
    // Does nothing unless a device is away, so a call before the jump or after the return is
    // harmless.
    ComeBack();
}

void SimFx3Bridge::CancelReturn()
{
    // Holding the thread mutex throughout keeps a new delay thread from being started between the
    // cancel and the join.
    std::lock_guard<std::mutex> threads(threadMutex_);
    {
        std::lock_guard<std::mutex> hold(mutex_);
        // Set under the mutex the thread waits with, so the thread cannot test the flag, miss the
        // change and then sleep through the notification.
        cancelled_ = true;
    }
    cancel_.notify_all();
    // Joined without mutex_, which the thread needs both to wake from its wait and to run
    // ComeBack. If its delay had already run out, the device still comes back, and the join waits
    // for that.
    if (returnThread_.joinable())
        returnThread_.join();
    std::lock_guard<std::mutex> hold(mutex_);
    // Cleared for the next delay thread, which would otherwise give up at once.
    cancelled_ = false;
}

std::vector<SimFx3Bridge::Run> SimFx3Bridge::Runs() const
{
    std::lock_guard<std::mutex> hold(mutex_);
    return runs_;
}

int SimFx3Bridge::BeforeLoadRequests() const
{
    std::lock_guard<std::mutex> hold(mutex_);
    return beforeLoad_;
}

int SimFx3Bridge::ProbeRequests() const
{
    std::lock_guard<std::mutex> hold(mutex_);
    return probes_;
}

std::vector<uint32_t> SimFx3Bridge::Jumps() const
{
    std::lock_guard<std::mutex> hold(mutex_);
    return jumps_;
}

int SimFx3Bridge::MemoryAt(uint32_t address) const
{
    std::lock_guard<std::mutex> hold(mutex_);
    const Region* region = RegionOf(address);
    // An address outside the regions and one inside them that was never loaded both give -1.
    return region == nullptr ? -1 : region->cells[address - region->base];
}

size_t SimFx3Bridge::BytesLoaded() const
{
    std::lock_guard<std::mutex> hold(mutex_);
    size_t n = 0;
    // Counts cells, not bytes sent: two runs of 16 bytes to the same address add 16.
    for (const Region& region : memory_)
        n += static_cast<size_t>(std::count_if(region.cells.begin(), region.cells.end(),
                                               [](int16_t c) { return c >= 0; }));
    return n;
}

bool SimFx3Bridge::FirmwareRunning() const
{
    std::lock_guard<std::mutex> hold(mutex_);
    return firmwareRunning_;
}

bool SimFx3Bridge::AwaitingReturn() const
{
    std::lock_guard<std::mutex> hold(mutex_);
    return awaitingReturn_;
}

int SimFx3Bridge::Returns() const
{
    std::lock_guard<std::mutex> hold(mutex_);
    return returns_;
}

void SimFx3Bridge::SetPostBootCamera(std::shared_ptr<SimFx3Camera> camera)
{
    std::lock_guard<std::mutex> hold(mutex_);
    postBootCamera_ = std::move(camera);
}

std::shared_ptr<SimFx3Camera> SimFx3Bridge::ReturnedCamera() const
{
    std::lock_guard<std::mutex> hold(mutex_);
    return camera_;
}

libusb_device_descriptor SimFx3Bridge::Descriptor()
{
    // ReturnedCamera takes and releases mutex_ itself, so the camera is called without the
    // bridge's lock. The shared pointer keeps it alive during the call.
    if (std::shared_ptr<SimFx3Camera> camera = ReturnedCamera())
        return camera->Descriptor();
    return SimUsbPersonalityBase::Descriptor();
}

SimUsbLayout SimFx3Bridge::Layout()
{
    if (std::shared_ptr<SimFx3Camera> camera = ReturnedCamera())
        return camera->Layout();
    return SimUsbPersonalityBase::Layout();
}

int SimFx3Bridge::Control(SimControlRequest& request)
{
    if (std::shared_ptr<SimFx3Camera> camera = ReturnedCamera())
        return camera->Control(request);
    int answer = LIBUSB_ERROR_PIPE;
    // Stays -1 unless this request turns out to be a jump that needs the delay thread.
    int delayMs = -1;
    {
        std::lock_guard<std::mutex> hold(mutex_);
        if (firmwareRunning_) {
            if (request.requestType == kVendorIn && request.request == kProbe) {
                ++probes_;
                int n = std::min<int>(request.length, kProbeLength);
                // The text is 20 characters long, so a full answer of 40 bytes holds it twice,
                // with no zero at the end. A shorter request gets only the start.
                for (int i = 0; i < n; ++i)
                    request.data[i] = static_cast<unsigned char>("FX3 firmware running"[i % 20]);
                answer = n;
            }
            return answer;
        }
        // Comparing the state before and after shows whether this very request was an accepted
        // jump; a refused one leaves it unchanged and starts no thread.
        const bool wasAwaiting = awaitingReturn_;
        answer = BootLoaderControl(request);
        if (!wasAwaiting && awaitingReturn_ && returnMode_ == ReturnMode::AfterMs)
            delayMs = returnDelayMs_;
    }
    // The thread is started after mutex_ is released, because threadMutex_ must not be taken
    // inside it. Even a delay of 0 goes through the thread, so the return is not run by the jump's
    // own call.
    if (delayMs >= 0)
        StartReturnThread(delayMs);
    return answer;
}

SimBulkResult SimFx3Bridge::Bulk(SimBulkRequest& request)
{
    if (std::shared_ptr<SimFx3Camera> camera = ReturnedCamera())
        return camera->Bulk(request);
    return SimBulkResult::Pending();
}

// Runs with mutex_ held by Control, as do Load and Jump, so none of them may lock it again.
int SimFx3Bridge::BootLoaderControl(SimControlRequest& request)
{
    if (request.requestType == kVendorIn && request.request == kProbe) {
        ++probes_;
        if (probeWithoutFirmware_ < 0)
            return probeWithoutFirmware_;
        // The shorter of the two lengths wins: with 39 configured, a request for 40 bytes gets 39
        // and one for 8 gets 8.
        int n = std::min<int>(request.length, probeWithoutFirmware_);
        std::memset(request.data, 0x5A, static_cast<size_t>(n));
        return n;
    }
    if (request.requestType == kVendorOut && request.request == kBeforeLoad && request.length == 0) {
        ++beforeLoad_;
        return 0;
    }
    if (request.requestType == kVendorOut && request.request == kLoad) {
        // The index is widened before the shift. Index 0x4000 with value 0x0100 gives 0x40000100.
        const uint32_t address = static_cast<uint32_t>(request.index) << 16 | request.value;
        if (awaitingReturn_) {
            // The device has left; its handles answer no more.
            return LIBUSB_ERROR_NO_DEVICE;
        }
        return request.length == 0 ? Jump(address) : Load(request, address);
    }
    return LIBUSB_ERROR_PIPE;
}

int SimFx3Bridge::Load(SimControlRequest& request, uint32_t address)
{
    if (request.length > kMaxRun) {
        if (SimDeviceLink* link = Link())
            link->Violation("FX3 boot loader: a run of " + std::to_string(request.length) + " bytes");
        return LIBUSB_ERROR_PIPE;
    }
    // The whole run is checked before a byte is stored, so a refused run changes neither the
    // memory nor the list of runs.
    Region* region = RegionOf(address, request.length);
    if (region == nullptr) {
        if (SimDeviceLink* link = Link())
            link->Violation("FX3 boot loader: a run of " + std::to_string(request.length) +
                            " bytes at " + Hex(address) + " outside one memory region");
        return LIBUSB_ERROR_PIPE;
    }
    for (int i = 0; i < request.length; ++i)
        region->cells[address - region->base + static_cast<uint32_t>(i)] = request.data[i];
    // The data is copied, since the record has to outlive the request's buffer.
    runs_.push_back({address, std::vector<uint8_t>(request.data, request.data + request.length),
                     request.timeout});
    return request.length;
}

int SimFx3Bridge::Jump(uint32_t address)
{
    const Region* region = RegionOf(address);
    // Only the entry byte has to be loaded; a refused jump is not recorded and leaves the device
    // on the bus.
    if (region == nullptr || region->cells[address - region->base] < 0) {
        if (SimDeviceLink* link = Link())
            link->Violation("FX3 boot loader: a jump to unloaded memory at " + Hex(address));
        return LIBUSB_ERROR_PIPE;
    }
    jumps_.push_back(address);
    awaitingReturn_ = true;
    // Matches are counted from the jump, so the count restarts here, before the unplug.
    matchedSinceJump_ = 0;
    // The program starts and the boot loader leaves the bus at once.
    if (SimDeviceLink* link = Link())
        link->Unplug();
    return jumpAnswer_;
}

SimFx3Bridge::Region* SimFx3Bridge::RegionOf(uint32_t address, uint32_t length)
{
    for (Region& region : memory_) {
        // The sums are 64 bits wide because address 0xFFFFFFFF plus 4096 would wrap to 0xFFF in 32
        // bits and seem to fit. A run may end exactly at the region's end: 4096 bytes at
        // 0x10001000 fit, at 0x10001001 they do not.
        if (address >= region.base && static_cast<uint64_t>(address) + length <=
                                          static_cast<uint64_t>(region.base) + region.size)
            return &region;
    }
    return nullptr;
}

const SimFx3Bridge::Region* SimFx3Bridge::RegionOf(uint32_t address) const
{
    for (const Region& region : memory_) {
        // The address is known to be at or above the base, so the subtraction cannot wrap.
        if (address >= region.base && address - region.base < region.size)
            return &region;
    }
    return nullptr;
}

void SimFx3Bridge::InstallHook()
{
    SimDeviceLink* link = Link();
    if (link == nullptr)
        return;
    // The hook only decides under the lock. ComeBack and the callback run after it is released, as
    // ComeBack locks the same non-recursive mutex.
    link->Bus().SetCallHook([this](const SimCall& call) {
        bool comeBack = false;
        std::function<void()> then;
        {
            std::lock_guard<std::mutex> hold(mutex_);
            if (!awaitingReturn_)
                return;
            // The mode is tested first, so other modes do not advance the counter. Here it is
            // raised before the comparison, so a count of 1 fires on the first match; the listing
            // branch raises it afterwards, so 0 fires on the first listing and 2 on the third.
            if (returnMode_ == ReturnMode::AtCall && returnMatch_.Matches(call) &&
                ++matchedSinceJump_ == returnCount_) {
                comeBack = true;
                then = returnThen_;
            } else if (returnMode_ == ReturnMode::AfterListings &&
                       call.kind == SimCallKind::GetDeviceList &&
                       matchedSinceJump_++ == returnCount_) {
                comeBack = true;
            }
        }
        if (comeBack) {
            ComeBack();
            // Called after ComeBack, so the callback finds the device already back.
            if (then)
                then();
        }
    });
}

void SimFx3Bridge::StartReturnThread(int ms)
{
    std::lock_guard<std::mutex> threads(threadMutex_);
    // Assigning to a std::thread that is still joinable ends the program, so an earlier one is
    // joined first.
    if (returnThread_.joinable())
        returnThread_.join();
    returnThread_ = std::thread([this, ms] {
        {
            std::unique_lock<std::mutex> hold(mutex_);
            // True means cancelled and false means the time ran out. The predicate also keeps a
            // spurious wake-up from bringing the device back early.
            if (cancel_.wait_for(hold, std::chrono::milliseconds(ms), [this] { return cancelled_; }))
                return;
        }
        ComeBack();
    });
}

void SimFx3Bridge::ComeBack()
{
    uint16_t vendorID = 0;
    uint16_t productID = 0;
    std::shared_ptr<SimFx3Camera> camera;
    {
        std::lock_guard<std::mutex> hold(mutex_);
        // The test and the reset below share one lock, so when the thread, the hook and Return
        // compete, only the first brings the device back.
        if (!awaitingReturn_)
            return;
        awaitingReturn_ = false;
        firmwareRunning_ = true;
        ++returns_;
        // A post-boot camera wins over a chosen identity, which wins over the default change of
        // the boot loader's identity. If none applies, the identity stays as it was.
        if (postBootCamera_) {
            const libusb_device_descriptor identity = postBootCamera_->Descriptor();
            vendorID_ = identity.idVendor;
            productID_ = identity.idProduct;
            camera = postBootCamera_;
        } else if (postBootSet_) {
            vendorID_ = postBootVendorID_;
            productID_ = postBootProductID_;
        } else if (vendorID_ == BootLoaderVendorID && productID_ == BootLoaderProductID) {
            vendorID_ = VexaCore::VexaUSBVendorID;
            productID_ = 0xDFC0;
        }
        vendorID = vendorID_;
        productID = productID_;
    }
    // The new identity has to be in place before the plug at the end, or the arriving device could
    // be listed under its old one.
    SetIdentity(vendorID, productID);
    if (camera) {
        // The camera gets its link before camera_ is set, because from then on requests are handed
        // to it.
        camera->Attach(Link());
        std::lock_guard<std::mutex> hold(mutex_);
        camera_ = camera;
    }
    if (SimDeviceLink* link = Link())
        link->Plug();
}

} // namespace VexaSim
