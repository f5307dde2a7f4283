#pragma once

#include <cstdint>

#include "VexaExport.h"
#include "device/fx2/ISPIDevice.h"

namespace VexaCore {

class ILibUSBDevice;

// The bridge's SPI master over the camera's USB device (borrowed). A transfer goes in chunks of
// one bulk packet's payload (496 bytes at high speed, else 48), each one bridge command whose
// answer carries the slave's bytes, through one fixed chunk buffer. No lock, no retries.
class VEXA_API SPIDevice : public ISPIDevice
{
public:
    static constexpr int HighSpeedChunk = 496;
    static constexpr int FullSpeedChunk = 48;

    explicit SPIDevice(ILibUSBDevice* device);

    bool Init(bool modeBit, int chipSelect, int clockIndex) override;
    bool Transfer(const unsigned char* out, unsigned char* in, int length) override;

    // The bridge's clock code for a clock index (0 for an index it does not know).
    static uint16_t ClockCode(int clockIndex);

private:
    ILibUSBDevice* device_;
    uint8_t ready_ = 0;
    uint8_t modeBit_ = 0;
    int32_t chipSelect_ = -1;
    int32_t clockIndex_ = -1;
    unsigned char chunk_[512];
};

} // namespace VexaCore
