#pragma once

#include "VexaExport.h"

namespace VexaCore {

// The I2C master of the FX2 bridge. Addresses are 7-bit; every transfer is one bridge command
// and nothing is retried. Callers serialise their exchanges (camera I/O lock or command-device
// lock); the device takes no lock of its own.
class VEXA_API II2CDevice
{
public:
    virtual ~II2CDevice() = default;

    virtual bool IsOpen() = 0;
    virtual bool SetTimeout(unsigned short ms) = 0;
    virtual bool SetSpeed(unsigned char speed) = 0;
    // poll: the EEPROM page-write form, which has the bridge poll the slave until it acknowledges
    // again; end: finish with a stop condition.
    virtual bool WriteBytes(unsigned char address, int length, const unsigned char* data,
                            bool poll, bool end, int timeoutMs) = 0;
    virtual bool WriteBytes(unsigned char address, int length, const unsigned char* data,
                            int timeoutMs) = 0;
    virtual bool ReadByte(int address, unsigned char* value, int timeoutMs) = 0;
    virtual bool ReadBytes(int address, int length, unsigned char* buffer, bool end,
                           int timeoutMs) = 0;
    virtual bool ReadBytes(int address, int length, unsigned char* buffer, int timeoutMs) = 0;
};

} // namespace VexaCore
