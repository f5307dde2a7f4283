/*
 * Runs full-duplex SPI transfers by cutting them into chunks, each sent and answered in one bridge
 * command. Init must succeed first: it sets up the select pins and stores the slave, mode bit and
 * clock index that Transfer puts into every chunk's command.
 */
#include "device/fx2/SPIDevice.h"

#include <algorithm>
#include <cstring>

#include "device/fx2/FX2PortPairs.h"
#include "device/usb/ILibUSBDevice.h"

namespace VexaCore {

namespace {
constexpr unsigned char kChunk = 6;
constexpr int kChunkTimeoutMs = 2000;
constexpr int kChipSelects = 8;
} // namespace

SPIDevice::SPIDevice(ILibUSBDevice* device) : device_(device), chunk_{}
{
}

uint16_t SPIDevice::ClockCode(int clockIndex)
{
    // Init does not check the clock index; one outside 1 to 5 simply gives code 0.
    switch (clockIndex) {
    case 1: return 3;
    case 2: return 18;
    case 3: return 43;
    case 4: return 119;
    case 5: return 244;
    default: return 0;
    }
}

bool SPIDevice::Init(bool modeBit, int chipSelect, int clockIndex)
{
    if (chipSelect < 0 || chipSelect >= kChipSelects)
        return false;

    // Port 0: pin 7 high, pin 6 = bit 0 of the chip select, pin 5 low...
    FX2PortPairs levels;
    // Keep mask 0x1F leaves pins 0 to 4 alone. Chip select 5 sets 0xC0 and 4 sets 0x80; the full
    // number reaches the bridge only in Transfer's sub-code.
    levels.Set(0, 0x1F, static_cast<unsigned char>(0x80 | (chipSelect & 1) << 6));
    if (!levels.SendLevels(device_))
        return false;
    // ...and pins 5 to 7 driven, pin 4 (the slave's output) read.
    FX2PortPairs enables;
    enables.Set(0, 0x0F, 0xE0);
    if (!enables.SendOutputEnables(device_))
        return false;

    // Stored only once both commands went out, so a failed Init keeps the earlier settings.
    ready_ = 1;
    modeBit_ = modeBit ? 1 : 0;
    chipSelect_ = chipSelect;
    clockIndex_ = clockIndex;
    return true;
}

bool SPIDevice::Transfer(const unsigned char* out, unsigned char* in, int length)
{
    if (!ready_ || length < 0)
        return false;
    // Length 0 with both buffers given passes and answers true without traffic.
    if (length == 0 && (out == nullptr || in == nullptr))
        return false;

    const int chunkSize = device_->IsUSB2() ? HighSpeedChunk : FullSpeedChunk;
    const uint16_t clock = ClockCode(clockIndex_);
    // Mode bit 1 and chip select 5 give 0x85.
    const auto subCode = static_cast<unsigned char>(modeBit_ << 7 | chipSelect_);

    for (int done = 0; done < length;) {
        const int n = std::min(chunkSize, length - done);
        // The answer overwrites chunk_, so it is refilled on every round, with zeros too. Copying
        // before in is written also lets out and in be the same buffer.
        if (out != nullptr)
            std::memcpy(chunk_, out + done, static_cast<size_t>(n));
        else
            std::memset(chunk_, 0, static_cast<size_t>(n));
        // Only the final chunk carries the flag: with 64-byte chunks, 100 bytes go as 64 with 0,
        // then 36 with 1.
        const bool last = done + n == length;
        if (!device_->BulkTransfer(kChunk, false, subCode, clock, last ? 1 : 0, chunk_, chunk_,
                                   static_cast<uint32_t>(n), static_cast<uint32_t>(n),
                                   kChunkTimeoutMs))
            return false;
        // Answers are stored chunk by chunk, so after a later failure in already holds the earlier
        // ones.
        if (in != nullptr)
            std::memcpy(in + done, chunk_, static_cast<size_t>(n));
        done += n;
    }
    return true;
}

} // namespace VexaCore
