#pragma once

#include "VexaExport.h"
#include "device/eeprom/IEEPDevice.h"

namespace VexaCore {

class II2CDevice;

// The I2C EEPROM of an FX2 camera: 16-byte pages, reached through the bridge's I2C master.
// Borrows the camera's I2C device.
class VEXA_API EEPDevice : public IEEPDevice
{
public:
    static constexpr int DefaultAddress = 0x51;
    static constexpr int PageSize = 16;
    static constexpr int WriteTimeoutMs = 60000;

    explicit EEPDevice(II2CDevice* i2c);

    bool SetAddr(int deviceAddress) override;
    bool ReadBytes(int address, int length, unsigned char* buffer, int timeoutMs) override;
    bool WriteBytes(int address, int length, const unsigned char* data, bool flag) override;

    int DeviceAddress() const { return deviceAddress_; }

private:
    II2CDevice* i2c_;
    int deviceAddress_ = DefaultAddress;
};

} // namespace VexaCore
