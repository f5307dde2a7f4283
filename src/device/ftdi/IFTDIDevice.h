#pragma once

#include "VexaExport.h"

namespace VexaCore {

// One FTDI USB-serial device: open flag, name (the device description) and serial, and
// whole-count writes and reads. Whoever holds the object owns it and deletes it through this
// interface, which closes its handle. No lock: the wheel code serialises its use.
class VEXA_API IFTDIDevice
{
public:
    virtual bool Open() = 0;
    virtual bool Close() = 0;
    virtual bool IsOpen() = 0;
    virtual const char* DeviceName() = 0;
    virtual const char* SerialNumber() = 0;
    // True only when all n bytes moved; false with no I/O while closed, for n <= 0 or a null
    // buffer.
    virtual bool WriteBytes(const unsigned char* buffer, int n) = 0;
    virtual bool ReadBytes(unsigned char* buffer, int n) = 0;
    virtual ~IFTDIDevice() = default;

    // Both texts equal; the given texts are compared as a device stores them (cut to 49
    // characters).
    bool IsTheSameAs(IFTDIDevice* other);
    bool IsTheSameAs(const char* name, const char* serial);
};

} // namespace VexaCore
