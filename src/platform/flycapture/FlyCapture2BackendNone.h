#pragma once

#include "VexaExport.h"
#include "platform/flycapture/IFlyCapture2Backend.h"

namespace VexaCore::FlyCapture2 {

// The backend of a build without a camera SDK behind the FlyCapture2 layer: the bus has no
// cameras (GetNumOfCameras answers 0 with success) and every other call fails, a connection
// with NotFound and everything else with NotConnected. Stateless, so any thread may call it.
class VEXA_API FlyCapture2BackendNone final : public IFlyCapture2Backend
{
public:
    constexpr FlyCapture2BackendNone() = default;

    // The process's default backend; constant-initialised and never deleted.
    static FlyCapture2BackendNone App;

    Error GetNumOfCameras(unsigned* count) override;
    Error GetCameraSerialNumberFromIndex(unsigned index, unsigned* serial) override;
    Error GetCameraFromIndex(unsigned index, PGRGuid* guid) override;
    Error GetCameraFromSerialNumber(unsigned serial, PGRGuid* guid) override;

    SessionId OpenSession() override { return 1; }
    void CloseSession(SessionId) override {}

    Error Connect(SessionId session, const PGRGuid* guid) override;
    Error Disconnect(SessionId session) override;
    bool IsConnected(SessionId) override { return false; }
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
};

} // namespace VexaCore::FlyCapture2
