#pragma once

#include <cstdint>

#include "VexaExport.h"
#include "platform/flycapture/Error.h"
#include "platform/flycapture/FlyCapture2Records.h"
#include "platform/flycapture/PGRGuid.h"

namespace VexaCore::FlyCapture2 {

class Image;

// What stands behind the FlyCapture2 classes: every BusManager and Camera call is forwarded
// here unchanged. The process has one current backend; until a host installs one it is
// FlyCapture2BackendNone, which has no cameras. A host (or a test) installs its backend before
// the first FlyCapture2 object is made and keeps it installed, and alive, while any Camera
// exists: a Camera keeps the backend it was made on.
//
// Each Camera object is one session of the backend, opened when the Camera is made and closed
// when it goes. Every backend:
// - lets one session be called from any thread at any time (an exposure thread and the facade
//   share a camera);
// - binds Connect(session, nullptr) to the first camera on the bus, and re-binds a session
//   that is connected already;
// - ends a waiting RetrieveBuffer with a non-zero type when another thread calls Disconnect or
//   StopCapture on the same session;
// - holds no lock of its own while a RetrieveBuffer waits.
// The Camera has checked every pointer argument (none is null) before it forwards a call.
//
// Not owned by the layer and never deleted through this interface.
class VEXA_API IFlyCapture2Backend
{
public:
    using SessionId = std::uint64_t;

    // The current backend, never null.
    static IFlyCapture2Backend* App();
    // Installs backend; null restores FlyCapture2BackendNone.
    static void SetApp(IFlyCapture2Backend* backend);

    // --- The bus ---
    virtual Error GetNumOfCameras(unsigned* count) = 0;
    virtual Error GetCameraSerialNumberFromIndex(unsigned index, unsigned* serial) = 0;
    virtual Error GetCameraFromIndex(unsigned index, PGRGuid* guid) = 0;
    virtual Error GetCameraFromSerialNumber(unsigned serial, PGRGuid* guid) = 0;

    // --- Sessions (one per Camera object) ---
    virtual SessionId OpenSession() = 0;
    // Disconnects the session if needed; its id is not used again.
    virtual void CloseSession(SessionId session) = 0;

    // --- One camera ---
    // A null guid means the first camera on the bus.
    virtual Error Connect(SessionId session, const PGRGuid* guid) = 0;
    virtual Error Disconnect(SessionId session) = 0;
    virtual bool IsConnected(SessionId session) = 0;
    virtual Error StartCapture(SessionId session) = 0;
    virtual Error StopCapture(SessionId session) = 0;
    virtual Error RetrieveBuffer(SessionId session, Image* image) = 0;
    virtual Error GetProperty(SessionId session, Property* property) = 0;
    virtual Error SetProperty(SessionId session, const Property* property, bool broadcast) = 0;
    virtual Error GetTriggerMode(SessionId session, TriggerMode* mode) = 0;
    virtual Error SetTriggerMode(SessionId session, const TriggerMode* mode, bool broadcast) = 0;
    virtual Error GetConfiguration(SessionId session, FC2Config* config) = 0;
    virtual Error SetConfiguration(SessionId session, const FC2Config* config) = 0;
    virtual Error GetCameraInfo(SessionId session, CameraInfo* info) = 0;
    virtual Error RestoreFromMemoryChannel(SessionId session, unsigned channel) = 0;
    virtual Error WriteRegister(SessionId session, unsigned address, unsigned value,
                                bool broadcast) = 0;
    virtual Error ReadRegister(SessionId session, unsigned address, unsigned* value) = 0;
    virtual Error GetFormat7Info(SessionId session, Format7Info* info, bool* supported) = 0;
    virtual Error ValidateFormat7Settings(SessionId session, const Format7ImageSettings* settings,
                                          bool* valid, Format7PacketInfo* packetInfo) = 0;
    virtual Error SetFormat7Configuration(SessionId session, const Format7ImageSettings* settings,
                                          unsigned packetSize) = 0;

protected:
    constexpr IFlyCapture2Backend() = default;
    ~IFlyCapture2Backend() = default;
};

} // namespace VexaCore::FlyCapture2
