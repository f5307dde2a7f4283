#pragma once

#include <string>

#include "VexaExport.h"
#include "device/fx3/FPGAState.h"
#include "device/fx3/IFX3FPGA.h"

namespace VexaCore {

class IFX3Device;
class IFX3FPGAPowerUp;
class IVexaStreamReader;

// Configures the FPGA behind an FX3 bridge: reset (request 0x31), the bitstream in chunks of
// up to 2,048 bytes (request 0x32), then the status block (request 0x30) says whether the FPGA
// took it. A bitstream whose sync word stands in natural order (AA 99 55 66) in its first chunk
// is sent with the bit order of every byte reversed, which the bridge's configuration port
// expects; one that shows 55 99 AA 66 is sent as it is.
//
// The bitstream goes from its reader straight into one fixed chunk buffer and is reversed there
// in place: no copy of the whole bitstream is made.
//
// Borrows the device and the power-up object (the camera owns both) and the built-in bitstream
// given to SetConfigInfo (it lives as long as the library). Copies copy every field, the chunk
// buffer included, and share the device and the power-up object. No lock of its own: each
// request holds the FX3 device lock for its own duration, except the reset, which takes none.
// Runs on its caller's thread; sleeps go through ThreadSleeper.
class VEXA_API FX3FPGA : public IFX3FPGA
{
public:
    static constexpr int FPGABufferSize = 2048;
    static constexpr int DataRequest = 0x32;
    static constexpr int CrcGoodInitB = 0xDE;
    static constexpr int ReconfigurePowerUpDelayMs = 1000;

    // Reads the FPGA status once.
    explicit FX3FPGA(IFX3Device* device);
    FX3FPGA(const FX3FPGA&) = default;
    FX3FPGA& operator=(const FX3FPGA&) = default;
    ~FX3FPGA() = default;

    bool IsConfigured() override { return state_.IsConfigured(); }
    // A file that cannot be opened leaves the FPGA untouched: after the configured check that
    // force skips, the answer is false with "FPGAConfigure - Can't Open File".
    bool Configure(std::string path, bool force) override;
    bool ReconfigureFromInfo() override;

    // The configuration itself; a null stream counts as an empty one. Every failure answers
    // false with one log line and may leave the FPGA reset and unconfigured.
    bool Configure(IVexaStreamReader* stream, bool force);
    // Sends the built-in bitstream, to a configured FPGA too only when
    // FX3DebugSettings::FPGAConfigureIfConfigured is on, then powers the sensor up.
    bool ConfigureFromInfo();

    // The built-in bitstream that the FromInfo calls send; length 0 sends nothing.
    void SetConfigInfo(const unsigned char* bytes, int length);
    void SetPowerUp(IFX3FPGAPowerUp* powerUp) { powerUp_ = powerUp; }

    // The status block as last read.
    FPGAState& State() { return state_; }

private:
    struct ConfigInfo
    {
        bool valid = true;
        const unsigned char* bytes = nullptr;
        int length = 0;
    };

    bool DoConfigureFromInfo(bool force, int delayMs);
    // Without force: reads the status and ends the call when it fails (result false) or says
    // configured (result true). Answers whether the call ends here.
    bool EndsBeforeReset(bool force, bool& result);
    // Reset, stream, status check and warnings.
    bool SendBitstream(IVexaStreamReader* stream);
    bool ResetFPGA();
    // 1: the first place holding a sync word has it in natural order (AA 99 55 66), so every
    // byte must be reversed for the configuration port; 0: it is reversed already
    // (55 99 AA 66), or there is none, which is logged. Positions 0 to length - 4 are searched.
    static int DetectBitstreamBitOrder(const unsigned char* bytes, int length);
    static void SwapBits(unsigned char* bytes, int length);

    IFX3Device* device_;
    IFX3FPGAPowerUp* powerUp_ = nullptr;
    FPGAState state_;
    unsigned char buffer_[FPGABufferSize] = {};
    ConfigInfo configInfo_;
};

}   // namespace VexaCore
