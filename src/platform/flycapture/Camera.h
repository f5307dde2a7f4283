#pragma once

#include "VexaExport.h"
#include "platform/flycapture/Error.h"
#include "platform/flycapture/FlyCapture2Records.h"
#include "platform/flycapture/IFlyCapture2Backend.h"
#include "platform/flycapture/PGRGuid.h"

namespace VexaCore::FlyCapture2 {

class Image;

// One camera of the FlyCapture2 bus: a session of the backend that was current when the
// object was made (IFlyCapture2Backend::App), kept for the object's whole life. Every call
// forwards to that backend; a null pointer argument answers InvalidArgument without reaching
// it. Closed (not connected) at construction; the destructor closes the session.
//
// Any thread may call any operation at any time (see IFlyCapture2Backend): Disconnect or
// StopCapture from one thread ends a RetrieveBuffer that waits on another.
class VEXA_API Camera
{
public:
    Camera();
    ~Camera();
    Camera(const Camera&) = delete;
    Camera& operator=(const Camera&) = delete;

    // Binds this object to the camera of guid, or to the first camera on the bus when guid is
    // null; an object that is connected already is bound anew.
    Error Connect(const PGRGuid* guid = nullptr);
    Error Disconnect();
    bool IsConnected();

    Error StartCapture();
    Error StopCapture();
    // The next frame, copied into image; type 41 when none came within the grab time-out.
    Error RetrieveBuffer(Image* image);

    // Reads the property whose type the record names.
    Error GetProperty(Property* property);
    Error SetProperty(const Property* property, bool broadcast = false);
    Error GetTriggerMode(TriggerMode* mode);
    Error SetTriggerMode(const TriggerMode* mode, bool broadcast = false);
    Error GetConfiguration(FC2Config* config);
    Error SetConfiguration(const FC2Config* config);
    Error GetCameraInfo(CameraInfo* info);
    Error RestoreFromMemoryChannel(unsigned channel);
    Error WriteRegister(unsigned address, unsigned value, bool broadcast = false);
    Error ReadRegister(unsigned address, unsigned* value);

    // What the mode that info names offers.
    Error GetFormat7Info(Format7Info* info, bool* supported);
    // Whether the camera takes settings, and the packet sizes it accepts for them.
    Error ValidateFormat7Settings(const Format7ImageSettings* settings, bool* valid,
                                  Format7PacketInfo* packetInfo);
    Error SetFormat7Configuration(const Format7ImageSettings* settings, unsigned packetSize);

private:
    IFlyCapture2Backend* backend_;
    IFlyCapture2Backend::SessionId session_;
};

} // namespace VexaCore::FlyCapture2
