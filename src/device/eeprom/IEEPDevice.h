#pragma once

#include "VexaExport.h"

namespace VexaCore {

// The EEPROM of an FX2 camera, an I2C memory behind the bridge. Memory addresses are 16 bits,
// sent high byte first; a length of 0 stands for 65536 bytes. No lock of its own: callers hold
// the camera I/O lock around each access. Owned by the camera that made it.
class VEXA_API IEEPDevice
{
public:
    virtual ~IEEPDevice() = default;

    // The 7-bit I2C address of the memory; 128 or more is refused and changes nothing.
    virtual bool SetAddr(int deviceAddress) = 0;
    virtual bool ReadBytes(int address, int length, unsigned char* buffer, int timeoutMs) = 0;
    // Writes page by page; a failed page leaves the earlier pages written. The flag does not
    // change what is written.
    virtual bool WriteBytes(int address, int length, const unsigned char* data, bool flag) = 0;
};

} // namespace VexaCore
