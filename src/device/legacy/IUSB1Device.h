#pragma once

#include "VexaExport.h"

namespace VexaCore {

// One camera of the legacy camera library, as the device registry and the legacy camera
// manager see it: its library index, its name and serial (read once, when the object is made)
// and, while open, the library's handle. Borrowed by its users; its lister owns it and never
// deletes it through this interface. No lock: the library serialises its own calls.
class VEXA_API IUSB1Device
{
public:
    // Connects through the library (nothing when a handle is held); true when a handle is held.
    virtual bool Open() = 0;
    // Disconnects and forgets the handle; the library's verdict (true when nothing was open).
    virtual bool Close() = 0;
    virtual bool IsOpen() = 0;
    virtual bool IsPresent() = 0;
    // The library's handle, null while closed.
    virtual void* GetHandle() = 0;
    virtual const char* DeviceName() = 0;
    virtual const char* DeviceSerial() = 0;

    // Same camera: the other is not null and has the same name and the same serial.
    bool IsTheSameAs(IUSB1Device* other);

protected:
    ~IUSB1Device() = default;
};

} // namespace VexaCore
