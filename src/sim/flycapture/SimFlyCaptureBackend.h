#pragma once

#include <condition_variable>
#include <cstdint>
#include <deque>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "platform/flycapture/IFlyCapture2Backend.h"

namespace VexaSim {

class SimUsbBus;

// The FlyCapture2 operations, for the call log and for injected errors.
enum class SimFlyOp
{
    GetNumOfCameras,
    GetCameraSerialNumberFromIndex,
    GetCameraFromIndex,
    GetCameraFromSerialNumber,
    Connect,
    Disconnect,
    StartCapture,
    StopCapture,
    RetrieveBuffer,
    GetProperty,
    SetProperty,
    GetTriggerMode,
    SetTriggerMode,
    GetConfiguration,
    SetConfiguration,
    GetCameraInfo,
    RestoreFromMemoryChannel,
    WriteRegister,
    ReadRegister,
    GetFormat7Info,
    ValidateFormat7Settings,
    SetFormat7Configuration
};

// One call: the operation, the serial number of the camera it concerned (0 for a bus call
// that names none, or a session bound to no camera), the record it carried as text, and the
// error type it answered.
struct SimFlyCall
{
    SimFlyOp op;
    unsigned serial;
    std::string record;
    int type;
};

struct SimFlyRegisterAccess
{
    bool write;
    unsigned address;
    unsigned value;
    bool broadcast;
};

struct SimFlyPropertyWrite
{
    VexaCore::FlyCapture2::Property property;
    bool broadcast;
};

struct SimFlyTriggerWrite
{
    VexaCore::FlyCapture2::TriggerMode mode;
    bool broadcast;
};

struct SimFlyFormat7Write
{
    VexaCore::FlyCapture2::Format7ImageSettings settings;
    unsigned packetSize;
};

// A simulated FlyCapture2 bus and its cameras behind the FlyCapture2 layer: install it with
// IFlyCapture2Backend::SetApp before the code under test makes its first FlyCapture2 object,
// and restore the default before it goes.
//
// Cameras: each has a serial number and a place in the bus order (the order of plugging); its
// identifier is derived from the serial, so it survives a re-plug. An unplugged camera is not
// on the bus: GetCameraFromSerialNumber fails, every session bound to it is disconnected and
// every call on it fails with NotConnected. Plugs can be mirrored onto a simulated USB bus.
//
// Per camera it keeps registers (per-address defaults, 0 otherwise), properties by type (a
// property never written reads as present, on, automatic, valueA 1, valueB 2, absValue 0.5),
// the trigger mode (polarity settable by the test), the grab configuration (time-out 0, frames
// buffered), the colour flag, the sensor size (1296 x 964) and the Format-7 packet information
// (recommended 9000, unit 8, max 9000 bytes). Every access to a register, every record it is
// asked to fill (as it arrived) and every configuration it is given is recorded.
//
// RetrieveBuffer, once capturing: the next frame or error type the test queued; else, in free
// run, a pattern frame of the configured size and format; else type 41 at once or, when the
// camera waits for frames, after the grab time-out (negative: no limit). A waiting retrieval
// ends when a frame is queued, or with NotConnected on Disconnect and Failed on StopCapture.
//
// Errors are injected by camera (0: any, bus calls included), operation and call number. Every
// call is logged. Thread-safe; a waiting retrieval holds no lock.
class SimFlyCaptureBackend final : public VexaCore::FlyCapture2::IFlyCapture2Backend
{
public:
    using Error = VexaCore::FlyCapture2::Error;
    using PGRGuid = VexaCore::FlyCapture2::PGRGuid;
    using Property = VexaCore::FlyCapture2::Property;
    using PropertyType = VexaCore::FlyCapture2::PropertyType;
    using TriggerMode = VexaCore::FlyCapture2::TriggerMode;
    using FC2Config = VexaCore::FlyCapture2::FC2Config;
    using CameraInfo = VexaCore::FlyCapture2::CameraInfo;
    using Format7Info = VexaCore::FlyCapture2::Format7Info;
    using Format7ImageSettings = VexaCore::FlyCapture2::Format7ImageSettings;
    using Format7PacketInfo = VexaCore::FlyCapture2::Format7PacketInfo;
    using PixelFormat = VexaCore::FlyCapture2::PixelFormat;
    using Image = VexaCore::FlyCapture2::Image;

    static constexpr int TimeoutType = 41;
    static constexpr unsigned DefaultWidth = 1296;
    static constexpr unsigned DefaultHeight = 964;

    // The identifier of the camera with that serial number.
    static PGRGuid GuidOf(unsigned serial);
    // Pixel index (row by row) of the nth free-run frame of a camera (counted from 1), as the
    // little-endian 16-bit value it carries.
    static std::uint16_t PatternValue(int frame, unsigned index);

    SimFlyCaptureBackend();
    ~SimFlyCaptureBackend();
    SimFlyCaptureBackend(const SimFlyCaptureBackend&) = delete;
    SimFlyCaptureBackend& operator=(const SimFlyCaptureBackend&) = delete;

    // --- Cameras (the test's side) ---
    // Adds a camera and plugs it in at the end of the bus order (nothing when it exists).
    void AddCamera(unsigned serial);
    void Unplug(unsigned serial);
    // Plugs an unplugged camera in again, at the end of the bus order.
    void Plug(unsigned serial);
    bool IsPlugged(unsigned serial) const;
    // From now on every plug and unplug is mirrored onto bus as a generic USB device
    // (vendorID:productID); the backend's destruction unplugs what is still plugged. The bus
    // must outlive the mirror; a null bus ends it.
    void MirrorOnto(SimUsbBus* bus, std::uint16_t vendorID, std::uint16_t productID);

    void SetRegisterDefault(unsigned serial, unsigned address, unsigned value);
    unsigned RegisterValue(unsigned serial, unsigned address) const;
    void StoreProperty(unsigned serial, const Property& property);
    Property StoredProperty(unsigned serial, PropertyType type) const;
    void SetTriggerPolarity(unsigned serial, unsigned polarity);
    TriggerMode StoredTrigger(unsigned serial) const;
    FC2Config StoredConfig(unsigned serial) const;
    void SetColour(unsigned serial, bool colour);
    void SetSensorSize(unsigned serial, unsigned width, unsigned height);
    void SetPacketInfo(unsigned serial, const Format7PacketInfo& info);

    // --- Frames ---
    void QueueFrame(unsigned serial, unsigned rows, unsigned cols, PixelFormat format,
                    std::vector<unsigned char> bytes);
    void QueueError(unsigned serial, int type);
    void SetFreeRun(unsigned serial, bool on);
    void SetWaitForFrames(unsigned serial, bool on);
    // True once count retrievals are waiting at the same time; false after timeoutMs.
    bool WaitForWaitingRetrievals(int count, int timeoutMs) const;

    // --- The camera's software trigger (off unless enabled) ---
    // The register the host writes TriggerFire to; bit 31 set on a read means not ready.
    static constexpr unsigned TriggerRegister = 0x62C;
    static constexpr unsigned TriggerFire = 0x80000000u;
    // With the trigger model on, reads of TriggerRegister answer TriggerFire for busyReads
    // reads after each StartCapture and each trigger, then 0 (always TriggerFire while stuck);
    // writing TriggerFire while capturing with the trigger on and source 7 queues one frame of
    // the last Format-7 size and format whose pixel (x, y) is TriggerPatternValue(k, x, y), k
    // counting the triggers from 1, little-endian. Other writes are only recorded.
    void EnableTriggerModel(unsigned serial, int busyReads = 1);
    void SetTriggerStuck(unsigned serial, bool on);
    int Triggers(unsigned serial) const;
    static std::uint16_t TriggerPatternValue(int trigger, unsigned x, unsigned y);
    // The configuration-ROM identity leaf: the entry at 0xFF100428 reads 0xD1000010, so the
    // leaf is at 0xFF100468: its header (words << 16), then the text four characters a word,
    // most significant byte first, zero padded.
    void SetIdentityLeaf(unsigned serial, const std::string& text, unsigned words);

    // --- Errors ---
    // The nth call (1 = the next one; 0 = every call) of op on the camera with serial (0: any
    // camera and the bus) answers type.
    void InjectError(unsigned serial, SimFlyOp op, int type, int nth = 0);
    void ClearErrors();

    // --- What happened ---
    std::vector<SimFlyCall> Calls() const;
    int CountCalls(SimFlyOp op) const;
    int CountCalls(SimFlyOp op, unsigned serial) const;
    void ClearCalls();
    std::vector<SimFlyRegisterAccess> RegisterAccesses(unsigned serial) const;
    std::vector<Property> PropertyReads(unsigned serial) const;   // as they arrived
    std::vector<SimFlyPropertyWrite> PropertyWrites(unsigned serial) const;
    std::vector<TriggerMode> TriggerReads(unsigned serial) const;   // as they arrived
    std::vector<SimFlyTriggerWrite> TriggerWrites(unsigned serial) const;
    std::vector<FC2Config> ConfigWrites(unsigned serial) const;
    std::vector<Format7ImageSettings> Format7Validations(unsigned serial) const;
    std::vector<SimFlyFormat7Write> Format7Writes(unsigned serial) const;
    std::vector<unsigned> MemoryChannelRestores(unsigned serial) const;
    // The serial number of the camera a session is bound to (0: none), and how many sessions
    // are open.
    unsigned SessionCamera(SessionId session) const;
    int NmrSessions() const;

    // --- The backend ---
    Error GetNumOfCameras(unsigned* count) override;
    Error GetCameraSerialNumberFromIndex(unsigned index, unsigned* serial) override;
    Error GetCameraFromIndex(unsigned index, PGRGuid* guid) override;
    Error GetCameraFromSerialNumber(unsigned serial, PGRGuid* guid) override;
    SessionId OpenSession() override;
    void CloseSession(SessionId session) override;
    Error Connect(SessionId session, const PGRGuid* guid) override;
    Error Disconnect(SessionId session) override;
    bool IsConnected(SessionId session) override;
    Error StartCapture(SessionId session) override;
    Error StopCapture(SessionId session) override;
    Error RetrieveBuffer(SessionId session, Image* image) override;
    Error GetProperty(SessionId session, Property* property) override;
    Error SetProperty(SessionId session, const Property* property, bool broadcast) override;
    Error GetTriggerMode(SessionId session, TriggerMode* mode) override;
    Error SetTriggerMode(SessionId session, const TriggerMode* mode, bool broadcast) override;
    Error GetConfiguration(SessionId session, FC2Config* config) override;
    Error SetConfiguration(SessionId session, const FC2Config* config) override;
    Error GetCameraInfo(SessionId session, CameraInfo* info) override;
    Error RestoreFromMemoryChannel(SessionId session, unsigned channel) override;
    Error WriteRegister(SessionId session, unsigned address, unsigned value,
                        bool broadcast) override;
    Error ReadRegister(SessionId session, unsigned address, unsigned* value) override;
    Error GetFormat7Info(SessionId session, Format7Info* info, bool* supported) override;
    Error ValidateFormat7Settings(SessionId session, const Format7ImageSettings* settings,
                                  bool* valid, Format7PacketInfo* packetInfo) override;
    Error SetFormat7Configuration(SessionId session, const Format7ImageSettings* settings,
                                  unsigned packetSize) override;

private:
    struct Frame
    {
        unsigned rows = 0;
        unsigned cols = 0;
        PixelFormat format = PixelFormat::Unspecified;
        std::vector<unsigned char> bytes;
        int errorType = 0;
    };
    struct CameraRec;
    struct Session
    {
        unsigned serial = 0;
        bool connected = false;
        bool capturing = false;
        unsigned releases = 0;   // counts the Disconnects and StopCaptures that end a wait
        int releaseType = 0;   // what the last of them gives a waiting retrieval
    };
    struct Injection
    {
        unsigned serial;
        SimFlyOp op;
        int type;
        int nth;
        int seen;
    };

    CameraRec* Find(unsigned serial) const;
    CameraRec& Need(unsigned serial) const;
    // Logs the call and answers an injected error, or Ok.
    Error Enter(SimFlyOp op, unsigned serial, std::string record);
    // The plugged camera a connected session is bound to, or null (with error set).
    CameraRec* Bound(SessionId session, SimFlyOp op, std::string record, Error& error);
    // One call on the session's camera, under the lock: logged, failed when injected or when
    // the session has no camera, else work(camera, session) gives the answer.
    template <class Work>
    Error OnCamera(SessionId session, SimFlyOp op, std::string record, Work work);
    void Release(Session& session, int type);
    // A software trigger: one frame queued, the register busy again (under the lock).
    void FireTrigger(CameraRec& camera);
    void MirrorPlug(CameraRec& camera);
    void MirrorUnplug(CameraRec& camera);
    void SetLastType(const Error& error);

    mutable std::mutex mutex_;
    mutable std::condition_variable changed_;
    std::vector<std::unique_ptr<CameraRec>> cameras_;
    std::vector<unsigned> busOrder_;   // serials of the plugged cameras
    std::map<SessionId, Session> sessions_;
    SessionId nextSession_ = 1;
    std::vector<SimFlyCall> calls_;
    std::vector<Injection> injections_;
    int waiting_ = 0;
    SimUsbBus* bus_ = nullptr;
    std::uint16_t vendorID_ = 0;
    std::uint16_t productID_ = 0;
};

} // namespace VexaSim
