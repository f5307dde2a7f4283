/*
 * Drives and samples a debug line through two separate codes. SetDataFrom unpacks the host's word
 * and hands it to SetValue, which skips repeats by comparing with lastValue_; GetDataFrom pairs
 * that remembered word with a level freshly asked from the device.
 */
#include "camera/options/CameraSpecificOptionFX3DebugIOLine.h"

#include "camera/options/OptionBlocks.h"
#include "device/fx3/IFX3Device.h"

namespace VexaCore {

CameraSpecificOptionFX3DebugIOLine::CameraSpecificOptionFX3DebugIOLine(uint16_t id,
                                                                       uint16_t writeCode,
                                                                       uint16_t readCode,
                                                                       IFX3Device* device)
    : id_(id), writeCode_(writeCode), readCode_(readCode), device_(device)
{}

int CameraSpecificOptionFX3DebugIOLine::SetDataFrom(const uint8_t* data, int length)
{
    if (!OptionBlocks::Holds(data, length, 2))
        return ControlResult::BadArgument;
    return SetValue(OptionBlocks::Word(data));
}

int CameraSpecificOptionFX3DebugIOLine::SetValue(uint16_t value)
{
    // After 5 was taken, another 5 stops here while 0 goes out; a first write of 0 also sends
    // nothing, as 0 is the starting value.
    if (value == lastValue_.Get())
        return ControlResult::Success;
    if (!device_->SendCommand(writeCode_, value))
        return ControlResult::Failed;
    // Remembered only after the send succeeded; otherwise a retry of a failed value would be taken
    // for a repeat and dropped.
    lastValue_.Set(value);
    return ControlResult::Success;
}

int CameraSpecificOptionFX3DebugIOLine::GetDataFrom(uint8_t* out, int length, int& outLength)
{
    if (!OptionBlocks::Holds(out, length, 3))
        return OptionBlocks::Answer(ControlResult::BadArgument, 0, outLength);
    // The level is asked before out is touched, so a failed request leaves the buffer unwritten.
    uint16_t level = 0;
    if (!device_->GetValue(readCode_, level))
        return OptionBlocks::Answer(ControlResult::Failed, 0, outLength);
    OptionBlocks::PutWord(out, lastValue_.Get());
    out[2] = level != 0 ? 1 : 0;
    return OptionBlocks::Answer(ControlResult::Success, 3, outLength);
}

}   // namespace VexaCore
