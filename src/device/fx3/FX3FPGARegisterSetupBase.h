#pragma once

#include <cstdint>
#include <span>

#include "VexaExport.h"
#include "device/fx3/IFX3FPGARegisterSetup.h"
#include "device/fx3/registers/SensorRegisterWrite.h"

namespace VexaCore {

class IFX3Device;

// The common part of the sensor register set-ups: the device of the last Setup and the frame
// buffer that each register write is built in. A write is one SendCommandBytes with command 6
// and the frame; its result is not examined, and there is no delay between writes.
//
// Borrows the device (the camera owns it). The camera owns each set-up and may delete it
// through this class. Not thread-safe: the camera runs its set-up from one thread at a time.
class VEXA_API FX3FPGARegisterSetupBase : public IFX3FPGARegisterSetup
{
public:
    static constexpr uint16_t RegisterWriteCommand = 6;
    static constexpr int FrameBufferSize = 6;
    static constexpr int ChipFrameLength = 5;   // 02 chip address 01 value
    static constexpr int WideFrameLength = 6;   // 03 81 high low 01 value

    virtual ~FX3FPGARegisterSetupBase() = default;

    // Stores device, then writes the model's sequence through it; a null device writes nothing.
    void Setup(IFX3Device* device) final;
    // Nothing to do before a power-down, unless a model says otherwise.
    void BeforePowerDown(IFX3Device* device) override;

    // The device of the last Setup; null before the first.
    IFX3Device* Device() const { return device_; }

protected:
    FX3FPGARegisterSetupBase() = default;
    FX3FPGARegisterSetupBase(const FX3FPGARegisterSetupBase&) = default;
    FX3FPGARegisterSetupBase& operator=(const FX3FPGARegisterSetupBase&) = default;

    // Sends the model's frames; the stored device is not null when this runs.
    virtual void WriteSequence() = 0;

    void Write(const ChipRegisterWrite& write);
    void Write(const WideRegisterWrite& write);
    // Each write in order.
    void Write(std::span<const ChipRegisterWrite> writes);
    void Write(std::span<const WideRegisterWrite> writes);

private:
    void SendFrame(int length);

    IFX3Device* device_ = nullptr;
    unsigned char frame_[FrameBufferSize] = {};
};

}   // namespace VexaCore
