/*
 * Mirrors one 16-bit device value: a write passes through the ValueToSend hook, goes to the bridge
 * and is read back into value_, from which reads are answered.
 */
#include "camera/options/CameraSpecificOptionFX3UShort.h"

#include "camera/options/OptionBlocks.h"
#include "device/fx3/IFX3Device.h"

namespace VexaCore {

CameraSpecificOptionFX3UShort::CameraSpecificOptionFX3UShort(uint16_t id, uint16_t code,
                                                             IFX3Device* device)
    : id_(id), code_(code), device_(device)
{
    uint16_t word = 0;
    value_.Set(device_->GetValue(code_, word) ? word : 0);
}

int CameraSpecificOptionFX3UShort::SetDataFrom(const uint8_t* data, int length)
{
    if (!OptionBlocks::Holds(data, length, 2))
        return ControlResult::BadArgument;
    uint16_t word = 0;
    // The hook alters only the outgoing word: with CameraSpecificOptionFX3UShort455 a host value
    // of 5 is sent as 1, and value_ then takes the word the device answers, not the 5.
    if (!device_->SendCommand(code_, ValueToSend(OptionBlocks::Word(data))) ||
        !device_->GetValue(code_, word))
        return ControlResult::Failed;
    value_.Set(word);
    return ControlResult::Success;
}

int CameraSpecificOptionFX3UShort::GetDataFrom(uint8_t* out, int length, int& outLength)
{
    // The size is checked before anything is written to out; a refused read reports length 0.
    if (!OptionBlocks::Holds(out, length, 2))
        return OptionBlocks::Answer(ControlResult::BadArgument, 0, outLength);
    OptionBlocks::PutWord(out, value_.Get());
    return OptionBlocks::Answer(ControlResult::Success, 2, outLength);
}

}   // namespace VexaCore
