#pragma once

#include "VexaExport.h"
#include "device/fx2/II2CDevice.h"

namespace VexaCore {

class ILibUSBDevice;

// The bridge's I2C master over the camera's USB device (borrowed). Each operation is one
// bridge command (command 4 for transfers); no lock, no retries, no logging.
class VEXA_API I2CDevice : public II2CDevice
{
public:
    explicit I2CDevice(ILibUSBDevice* device);

    bool IsOpen() override;
    bool SetTimeout(unsigned short ms) override;
    bool SetSpeed(unsigned char speed) override;
    bool WriteBytes(unsigned char address, int length, const unsigned char* data, bool poll,
                    bool end, int timeoutMs) override;
    bool WriteBytes(unsigned char address, int length, const unsigned char* data,
                    int timeoutMs) override;
    bool ReadByte(int address, unsigned char* value, int timeoutMs) override;
    bool ReadBytes(int address, int length, unsigned char* buffer, bool end,
                   int timeoutMs) override;
    bool ReadBytes(int address, int length, unsigned char* buffer, int timeoutMs) override;

private:
    ILibUSBDevice* device_;
};

} // namespace VexaCore
