#pragma once

#include <cstdint>

#include "VexaExport.h"
#include "device/fx3/IFPGAState.h"

namespace VexaCore {

class IFX3Device;

// The FPGA status block, read from the bridge with request 0x30 (nine bytes): byte 0 is 0 when
// the FPGA is configured, then CS, the byte count (32-bit little-endian), INIT_B, the flash
// configuration result and the bit-order flag.
//
// Borrows the device (the camera owns it). Copies share the device and copy every field. Not
// thread-safe; each read holds the FX3 device lock for its own duration.
class VEXA_API FPGAState : public IFPGAState
{
public:
    static constexpr int BufferLength = 9;
    static constexpr int StatusRequest = 0x30;

    // Reads the status at once; a failed read leaves the start values.
    explicit FPGAState(IFX3Device* device);
    FPGAState(const FPGAState&) = default;
    FPGAState& operator=(const FPGAState&) = default;
    ~FPGAState() = default;

    // Reads the status block again: false when the read fails, which keeps the fields as they
    // were.
    bool Refresh();

    bool IsConfigured() override { return isConfigured_; }
    uint8_t CS() override { return cs_; }
    int NmrBytes() override { return nmrBytes_; }
    int InitB() override { return initB_; }
    uint8_t FlashConfigurationResult() override { return flashConfigurationResult_; }
    uint8_t BitOrderSwapped() override { return bitOrderSwapped_; }

private:
    IFX3Device* device_;
    bool isConfigured_ = false;
    uint8_t cs_ = 0;
    int nmrBytes_ = 0;
    int initB_ = 0;
    uint8_t flashConfigurationResult_ = 0xFF;
    uint8_t bitOrderSwapped_ = 0;
    unsigned char buffer_[BufferLength] = {};
};

}   // namespace VexaCore
