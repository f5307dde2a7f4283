/*
 * Switches the sensor supply on and off through bridge commands, repeating them until the
 * power-good value reads as wanted or the attempts run out. PowerUp also loads the sensor's
 * registers, at a point that setupFirst_ chooses, and PowerDown calls the set-up's hook before the
 * supply is dropped. Both block their caller while they sleep between attempts.
 */
#include "device/fx3/FX3FPGAPowerUp.h"

#include "core/diagnostics/DebugHelper.h"
#include "core/threading/ThreadSleeper.h"
#include "device/fx3/IFX3Device.h"
#include "device/fx3/IFX3FPGARegisterSetup.h"

namespace VexaCore {

FX3FPGAPowerUp::FX3FPGAPowerUp(IFX3Device* device, IFX3FPGARegisterSetup* setup, bool setupFirst)
    : device_(device), setup_(setup), setupFirst_(setupFirst)
{
    uint16_t word = 0;
    // A snapshot from construction: PowerUp and PowerDown do not change it. The word is compared
    // only after a successful read.
    wasPoweredUp_ = device_->GetValue(PoweredValue, word) && word == 1;
}

bool FX3FPGAPowerUp::SupplyReads(uint16_t want)
{
    uint16_t word = 0;
    if (!device_->GetValue(PowerGoodValue, word))
        return false;
    if (word == want)
        return true;
    device_->GetErrorReports()->Print();
    return false;
}

bool FX3FPGAPowerUp::PowerUp()
{
    const IVexaDebug* log = DebugHelper::App();
    if (setupFirst_)
        ThreadSleeper::SleepMS(SetupFirstDelayMs);
    log->WriteLine("FX3FPGAPowerUp::PowerUp - 1");
    bool result = false;
    // Ten failed attempts sleep 1,000 ms in all, since the last one also waits, plus the 100 ms
    // above for a set-up-first sensor. The requests' own time comes on top.
    for (int attempt = 0; attempt < Attempts; ++attempt) {
        device_->SendCommand(PowerUpCommand);
        log->WriteLine("FX3FPGAPowerUp::PowerUp - 2");
        // The IMX455 takes its registers while the supply comes up, so every attempt loads
        // them again before the supply is checked.
        if (setupFirst_ && setup_ != nullptr) {
            setup_->Setup(device_);
            device_->SendCommand(SensorReadyValue, 1);
            device_->SendCommand(PowerFlagValue, 1);
            device_->SendCommand(SensorStateValue, 3);
        }
        log->WriteLine("FX3FPGAPowerUp::PowerUp - 3");
        if (SupplyReads(1)) {
            // The supply is good by now, so these registers are loaded once, on the attempt that
            // succeeds.
            if (!setupFirst_ && setup_ != nullptr) {
                setup_->Setup(device_);
                device_->SendCommand(PowerFlagValue, 1);
            }
            result = true;
            break;
        }
        log->WriteLine("FX3FPGAPowerUp::PowerUp - 4");
        ThreadSleeper::SleepMS(RetryDelayMs);
    }
    log->WriteLine("FX3FPGAPowerUp::PowerUp - 5");
    return result;
}

bool FX3FPGAPowerUp::PowerDown()
{
    const IVexaDebug* log = DebugHelper::App();
    log->WriteLine("FX3FPGAPowerUp::PowerDown - 1");
    bool result = false;
    for (int attempt = 0; attempt < Attempts; ++attempt) {
        // The hook must come before the power-down command, and it runs again on each retry, so it
        // has to bear repetition.
        if (setup_ != nullptr)
            setup_->BeforePowerDown(device_);
        log->WriteLine("FX3FPGAPowerUp::PowerDown - 2");
        device_->SendCommand(PowerDownCommand);
        device_->SendCommand(SensorReadyValue, 0);
        device_->SendCommand(PowerFlagValue, 0);
        log->WriteLine("FX3FPGAPowerUp::PowerDown - 3");
        if (SupplyReads(0)) {
            result = true;
            break;
        }
        log->WriteLine("FX3FPGAPowerUp::PowerDown - 4");
        ThreadSleeper::SleepMS(RetryDelayMs);
    }
    // The handshake ends by reading both values once more; their answers are not used.
    uint16_t unused = 0;
    device_->GetValue(PowerGoodValue, unused);
    device_->GetValue(PoweredValue, unused);
    log->WriteLine("FX3FPGAPowerUp::PowerDown - 5");
    return result;
}

}   // namespace VexaCore
