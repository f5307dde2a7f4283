/*
 * Keeps a local copy of a gain and offset pair and its has-value flag. Construction and writes
 * both refresh the copy through Read, while GetDataFrom packs it for the host without asking the
 * device.
 */
#include "camera/options/CameraSpecificOptionFX3GainOffsetPreset.h"

#include "camera/options/OptionBlocks.h"
#include "device/fx3/IFX3Device.h"

namespace VexaCore {

CameraSpecificOptionFX3GainOffsetPreset::CameraSpecificOptionFX3GainOffsetPreset(uint16_t id,
                                                                                 uint16_t code,
                                                                                 IFX3Device* device)
    : id_(id), code_(code), device_(device)
{
    // The result can be ignored: a failed Read leaves the members at their initial values.
    Read();
}

bool CameraSpecificOptionFX3GainOffsetPreset::Read()
{
    // Read into locals first, so that a failure changes none of the three members.
    uint16_t hasValue = 0;
    uint16_t gain = 0;
    uint16_t offset = 0;
    if (!device_->GetValue(code_, hasValue, gain, offset))
        return false;
    hasValue_.Set(hasValue != 0);
    gain_.Set(gain);
    offset_.Set(offset);
    return true;
}

int CameraSpecificOptionFX3GainOffsetPreset::SetDataFrom(const uint8_t* data, int length)
{
    if (!OptionBlocks::Holds(data, length, 4))
        return ControlResult::BadArgument;
    // Gain comes from bytes 0-1 and offset from bytes 2-3. Nothing is compared with the stored
    // pair, so repeating the same preset sends it again; a refused command skips the read-back.
    if (!device_->SendCommand(code_, OptionBlocks::Word(data), OptionBlocks::Word(data + 2)) ||
        !Read())
        return ControlResult::Failed;
    return ControlResult::Success;
}

int CameraSpecificOptionFX3GainOffsetPreset::GetDataFrom(uint8_t* out, int length, int& outLength)
{
    if (!OptionBlocks::Holds(out, length, 5))
        return OptionBlocks::Answer(ControlResult::BadArgument, 0, outLength);
    out[0] = hasValue_.Get() ? 1 : 0;
    OptionBlocks::PutWord(out + 1, gain_.Get());
    OptionBlocks::PutWord(out + 3, offset_.Get());
    return OptionBlocks::Answer(ControlResult::Success, 5, outLength);
}

}   // namespace VexaCore
