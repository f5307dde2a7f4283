#pragma once

#include "VexaExport.h"

namespace VexaCore {

// One camera behind the remote camera service, as the device registry and the remote camera
// manager see it: its remote index, its name and serial, VID and PID (read once, when the
// object is made) and, while open, the service's handle for it. Borrowed by its users; its
// lister owns it and never deletes it through this interface. No lock: each wrapper call takes
// the wrapper lock for its one exchange.
class VEXA_API ISkyloDevice
{
public:
    virtual int VID() = 0;
    virtual int PID() = 0;
    // Connects through the wrapper (nothing when a handle is held); true when a handle is held.
    virtual bool Open() = 0;
    // Disconnects and forgets the handle; the service's verdict (true when nothing was open).
    virtual bool Close() = 0;
    // Asks the service whether the handle is still connected (false without a handle).
    virtual bool IsOpen() = 0;
    // Found by the latest listing.
    virtual bool IsPresent() = 0;
    // The service's handle, null while closed; the camera's handle in the facade as well.
    virtual void* GetHandle() = 0;
    virtual const char* DeviceName() = 0;
    virtual const char* DeviceSerial() = 0;

    // Same camera: the other is not null, and the names and the serials are equal byte for
    // byte (case counts: "Cam" and "cam" are two cameras).
    bool IsTheSameAs(ISkyloDevice* other);

protected:
    ~ISkyloDevice() = default;
};

}   // namespace VexaCore
