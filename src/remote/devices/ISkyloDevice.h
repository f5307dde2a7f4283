#pragma once

#include <cstring>

#include "VexaExport.h"

namespace VexaCore {

// One camera behind the remote camera service, seen as a device: its identity (VID, PID, name,
// serial) and its remote handle while it is open. The handle is the service's own and is also
// the camera's handle in the facade.
//
// The lister that found the device owns it; everyone else borrows it, and nobody deletes it
// through this interface, which is why the destructor is protected and not virtual.
class VEXA_API ISkyloDevice
{
public:
    virtual int VID() = 0;
    virtual int PID() = 0;
    virtual bool Open() = 0;
    virtual bool Close() = 0;
    virtual bool IsOpen() = 0;
    virtual bool IsPresent() = 0;
    // The remote handle, null while the device is not open.
    virtual void* GetHandle() = 0;
    virtual const char* DeviceName() = 0;
    virtual const char* DeviceSerial() = 0;

    // Two devices are the same camera when their names are equal and their serials are equal
    // (exact, case-sensitive).
    bool IsTheSameAs(ISkyloDevice* other)
    {
        return other != nullptr && Equal(DeviceName(), other->DeviceName()) &&
            Equal(DeviceSerial(), other->DeviceSerial());
    }

protected:
    ~ISkyloDevice() = default;

private:
    static bool Equal(const char* a, const char* b)
    {
        return a != nullptr && b != nullptr ? std::strcmp(a, b) == 0 : a == b;
    }
};

}   // namespace VexaCore
