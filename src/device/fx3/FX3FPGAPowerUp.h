#pragma once

#include <cstdint>

#include "VexaExport.h"
#include "device/fx3/IFX3FPGAPowerUp.h"

namespace VexaCore {

class IFX3Device;
class IFX3FPGARegisterSetup;

// The sensor supply handshake with the bridge firmware: command 2 asks for power and value 4
// reports it good (1) or off (0); command 3 drops it. Each direction tries up to ten times,
// 100 ms apart, and only the value-4 read decides: the results of the commands are not
// examined. A wrong word (not a failed read) prints the bridge's error counters.
//
// With set-up-first (the IMX455) the register set-up runs inside every power-up attempt,
// before the supply is checked; otherwise it runs once, after the supply reads good. Without a
// set-up, only the supply is switched.
//
// Borrows the device and the set-up (the camera owns both). No lock of its own: every request
// holds the FX3 device lock for its own duration. Sleeps go through ThreadSleeper on the
// caller's thread.
class VEXA_API FX3FPGAPowerUp : public IFX3FPGAPowerUp
{
public:
    static constexpr int Attempts = 10;
    static constexpr int RetryDelayMs = 100;
    static constexpr int SetupFirstDelayMs = 100;

    static constexpr uint16_t PowerUpCommand = 2;
    static constexpr uint16_t PowerDownCommand = 3;
    static constexpr uint16_t PowerGoodValue = 4;
    static constexpr uint16_t PoweredValue = 5;
    // Values written with SendCommand around the handshake; what the firmware does with them
    // is its own business. 8: 1 after power-up, 0 at power-down. 0x904: 3 after a set-up-first
    // set-up (the IMX455 power-down hook writes 1). 0x906: 1 after a set-up-first set-up, 0 at
    // power-down.
    static constexpr uint16_t PowerFlagValue = 8;
    static constexpr uint16_t SensorStateValue = 0x904;
    static constexpr uint16_t SensorReadyValue = 0x906;

    // Reads value 5 once: WasPoweredUp is true when that read succeeds with the word 1.
    FX3FPGAPowerUp(IFX3Device* device, IFX3FPGARegisterSetup* setup, bool setupFirst);

    bool PowerUp() override;
    bool PowerDown() override;
    bool WasPoweredUp() override { return wasPoweredUp_; }
    bool SetupFirst() override { return setupFirst_; }

private:
    // Reads value 4: true when the read succeeds with want; a read with another word prints
    // the error reports.
    bool SupplyReads(uint16_t want);

    IFX3Device* device_;
    IFX3FPGARegisterSetup* setup_;
    bool wasPoweredUp_ = false;
    bool setupFirst_;
};

}   // namespace VexaCore
