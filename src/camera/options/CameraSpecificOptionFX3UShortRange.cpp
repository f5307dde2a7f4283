/*
 * Mirrors one 16-bit device value whose writes are held within limits fixed at construction. Reads
 * give the host both limits along with the stored value, so it can learn the permitted range from
 * the same block.
 */
#include "camera/options/CameraSpecificOptionFX3UShortRange.h"

#include <algorithm>

#include "camera/options/OptionBlocks.h"
#include "device/fx3/IFX3Device.h"

namespace VexaCore {

CameraSpecificOptionFX3UShortRange::CameraSpecificOptionFX3UShortRange(uint16_t id, uint16_t code,
                                                                       IFX3Device* device,
                                                                       uint16_t minimum,
                                                                       uint16_t maximum)
    : id_(id), code_(code), device_(device), minimum_(minimum), maximum_(maximum)
{
    uint16_t word = 0;
    // The minimum stands in for a failed read, since 0 might lie outside the limits.
    value_.Set(device_->GetValue(code_, word) ? word : minimum_);
}

// Out-of-range input is adjusted rather than refused: with limits 10 and 200, a write of 500 sends
// 200 and a write of 3 sends 10, and both can succeed.
int CameraSpecificOptionFX3UShortRange::SetDataFrom(const uint8_t* data, int length)
{
    if (!OptionBlocks::Holds(data, length, 2))
        return ControlResult::BadArgument;
    // An unsigned clamp; the limits come from the model's own table, never from the host.
    const uint16_t wanted = std::min(std::max(OptionBlocks::Word(data), minimum_), maximum_);
    uint16_t word = 0;
    if (!device_->SendCommand(code_, wanted) || !device_->GetValue(code_, word))
        return ControlResult::Failed;
    // Holds the device's answer exactly as read; the clamp applies only to the word sent.
    value_.Set(word);
    return ControlResult::Success;
}

int CameraSpecificOptionFX3UShortRange::GetDataFrom(uint8_t* out, int length, int& outLength)
{
    if (!OptionBlocks::Holds(out, length, 6))
        return OptionBlocks::Answer(ControlResult::BadArgument, 0, outLength);
    OptionBlocks::PutWord(out, minimum_);
    OptionBlocks::PutWord(out + 2, maximum_);
    OptionBlocks::PutWord(out + 4, value_.Get());
    return OptionBlocks::Answer(ControlResult::Success, 6, outLength);
}

}   // namespace VexaCore
