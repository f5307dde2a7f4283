#pragma once

#include "VexaExport.h"

namespace VexaCore {

// The five 8-bit I/O ports of the FX2 bridge. A pin is bit number port x 8 + pin, 0 to 39.
class VEXA_API IFX2Device
{
public:
    virtual ~IFX2Device() = default;

    virtual bool SetPortDirection(unsigned char port, unsigned char outputEnables) = 0;
    virtual bool SetPort(unsigned char port, unsigned char levels) = 0;
    // The I2C time-out, then (only when that took) the parallel-bus time-out.
    virtual bool SetTimeout(unsigned short ms) = 0;
    virtual bool SetBitDirection(int bit, int output) = 0;
    // The pin's input level; written also when the read failed (then false).
    virtual bool GetBit(int bit, bool* level) = 0;
    virtual bool SetBit(int bit, bool on) = 0;

    // The bridge's FIFO flags on pins 5 and 6 of port 0; false also when the read fails.
    bool RxFIFOEmpty() { return BitIsSet(5); }
    bool TxFIFOEmpty() { return BitIsSet(6); }

private:
    bool BitIsSet(int bit)
    {
        bool level = false;
        return GetBit(bit, &level) && level;
    }
};

} // namespace VexaCore
