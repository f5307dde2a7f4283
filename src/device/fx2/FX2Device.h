#pragma once

#include "VexaExport.h"
#include "device/fx2/IFX2Device.h"

namespace VexaCore {

class II2CDevice;
class IParDevice;
class ILibUSBDevice;

// The bridge's five I/O ports over the camera's USB device; the camera's I2C and parallel-bus
// devices take the time-out. All three are borrowed. No lock, no retries.
class VEXA_API FX2Device : public IFX2Device
{
public:
    FX2Device(ILibUSBDevice* device, II2CDevice* i2c, IParDevice* par);

    bool SetPortDirection(unsigned char port, unsigned char outputEnables) override;
    bool SetPort(unsigned char port, unsigned char levels) override;
    bool SetTimeout(unsigned short ms) override;
    bool SetBitDirection(int bit, int output) override;
    bool GetBit(int bit, bool* level) override;
    bool SetBit(int bit, bool on) override;

private:
    ILibUSBDevice* device_;
    II2CDevice* i2c_;
    IParDevice* par_;
};

} // namespace VexaCore
