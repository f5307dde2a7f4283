#pragma once

#include <cstdint>

#include "VexaExport.h"
#include "device/fx2/IParDevice.h"

namespace VexaCore {

class ILibUSBDevice;

// The bridge's parallel bus over the camera's USB device (borrowed): mode blocks from
// ParModes::App by bridge command, words out on endpoint 0x02 and in on 0x88. Starts not ready
// with no mode; a mode block makes it ready for good. No lock, no retries; only In logs.
class VEXA_API ParDevice : public IParDevice
{
public:
    explicit ParDevice(ILibUSBDevice* device);

    bool Init(int index) override;
    bool InitUsingArray(ParModeInitDataType type) override;
    bool Out(const unsigned char* data, unsigned int count, bool wait) override;
    // One read of 2 x count + 1 bytes: the words, then the bridge's status byte (0 = complete).
    // The words are copied also when the status reports a fault.
    bool In(unsigned char* buffer, unsigned int count) override;
    bool SetTimeout(unsigned short ms) override;

private:
    bool SendModeBlock(const unsigned char* block, int length);

    ILibUSBDevice* device_;
    uint8_t ready_ = 0;
    uint16_t timeoutMs_ = 500;
    int32_t mode_ = -1;  // the named block last sent successfully, -1 for none
};

} // namespace VexaCore
