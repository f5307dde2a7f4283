#pragma once

#include "VexaExport.h"

namespace VexaCore {

// One HID-class device of an external filter wheel: open and close it, its name and serial,
// and whole-report writes and reads. Whoever holds the object owns it (the device manager, or
// the wheel that took it over) and deletes it through this interface, which closes what it
// still holds. No lock: the wheel code serialises its use.
class VEXA_API IHIDDevice
{
public:
    // Closes the device.
    virtual void Shutdown() = 0;
    virtual const char* DeviceName() = 0;
    virtual const char* SerialNumber() = 0;
    virtual bool Open() = 0;
    virtual bool Close() = 0;
    virtual bool IsOpen() = 0;
    // True only when all n bytes moved; false with no I/O while closed, for n <= 0 or a null
    // buffer.
    virtual bool WriteBytes(const unsigned char* buffer, int n) = 0;
    virtual bool ReadBytes(unsigned char* buffer, int n) = 0;
    virtual ~IHIDDevice() = default;

    // Both texts equal. The given texts are compared as a device stores them (cut to 49
    // characters), so a long product name still matches its own device.
    bool IsTheSameAs(IHIDDevice* other);
    bool IsTheSameAs(const char* name, const char* serial);
};

} // namespace VexaCore
