/*
 * Turns a sensor's register list into bridge commands, one frame per register. Setup stores the
 * device and calls the model's WriteSequence, whose writes are built in one shared buffer and sent
 * by SendFrame. SendFrame does not check the device, so writes belong inside WriteSequence.
 */
#include "device/fx3/FX3FPGARegisterSetupBase.h"

#include "device/fx3/IFX3Device.h"

namespace VexaCore {

namespace {

constexpr unsigned char ChipFrameKind = 0x02;
constexpr unsigned char WideFrameKind = 0x03;
constexpr unsigned char WideFrameTarget = 0x81;
constexpr unsigned char OneValueByte = 0x01;

}   // namespace

void FX3FPGARegisterSetupBase::Setup(IFX3Device* device)
{
    device_ = device;
    // A null device is stored too, replacing the one from an earlier Setup.
    if (device_ != nullptr)
        WriteSequence();
}

void FX3FPGARegisterSetupBase::BeforePowerDown(IFX3Device*)
{}

void FX3FPGARegisterSetupBase::Write(const ChipRegisterWrite& write)
{
    frame_[0] = ChipFrameKind;
    frame_[1] = write.chip;
    frame_[2] = write.address;
    frame_[3] = OneValueByte;
    frame_[4] = write.value;
    // Only five bytes go out; the sixth may still hold the value of an earlier wide write.
    SendFrame(ChipFrameLength);
}

void FX3FPGARegisterSetupBase::Write(const WideRegisterWrite& write)
{
    frame_[0] = WideFrameKind;
    frame_[1] = WideFrameTarget;
    // The sensor takes its register address high byte first.
    frame_[2] = static_cast<unsigned char>(write.address >> 8);
    // Address 0x03A4 goes out as 03, then A4.
    frame_[3] = static_cast<unsigned char>(write.address & 0xFF);
    frame_[4] = OneValueByte;
    frame_[5] = write.value;
    SendFrame(WideFrameLength);
}

void FX3FPGARegisterSetupBase::Write(std::span<const ChipRegisterWrite> writes)
{
    for (const ChipRegisterWrite& write : writes)
        Write(write);
}

void FX3FPGARegisterSetupBase::Write(std::span<const WideRegisterWrite> writes)
{
    for (const WideRegisterWrite& write : writes)
        Write(write);
}

void FX3FPGARegisterSetupBase::SendFrame(int length)
{
    device_->SendCommandBytes(RegisterWriteCommand, static_cast<uint16_t>(length), frame_);
}

}   // namespace VexaCore
