/*
 * Caches an on/off setting of the FX3 device so that reads are answered from memory and only
 * writes that change it reach the bridge. The constructor and each sent write go through Read, so
 * value_ holds what the device reported, not what the host asked for.
 */
#include "camera/options/CameraSpecificOptionFX3Bool.h"

#include "camera/options/ICameraSpecificOptionFX3BoolListener.h"
#include "camera/options/OptionBlocks.h"
#include "device/fx3/IFX3Device.h"

namespace VexaCore {

CameraSpecificOptionFX3Bool::CameraSpecificOptionFX3Bool(uint16_t id, uint16_t code,
                                                         IFX3Device* device)
    : id_(id), code_(code), device_(device)
{
    bool value = false;
    // Read must run first because it fills value; a failed read gives false.
    value_.Set(Read(value) && value);
}

bool CameraSpecificOptionFX3Bool::Read(bool& value)
{
    uint16_t word = 0;
    if (!device_->GetValue(code_, word))
        return false;
    value = word != 0;
    return true;
}

int CameraSpecificOptionFX3Bool::SetDataFrom(const uint8_t* data, int length)
{
    if (!OptionBlocks::Holds(data, length, 1))
        return ControlResult::BadArgument;
    // Only byte 1 counts as on: with false stored, a byte of 0 or 2 succeeds without a request.
    if ((data[0] == 1) == value_.Get())
        return ControlResult::Success;
    bool value = false;
    if (!device_->SendCommand(code_, data[0]) || !Read(value))
        return ControlResult::Failed;
    value_.Set(value);
    // Told after value_ is stored, so a listener calling GetValue sees the new state.
    if (listener_ != nullptr)
        listener_->OnValueChanged(value);
    return ControlResult::Success;
}

int CameraSpecificOptionFX3Bool::GetDataFrom(uint8_t* out, int length, int& outLength)
{
    if (!OptionBlocks::Holds(out, length, 1))
        return OptionBlocks::Answer(ControlResult::BadArgument, 0, outLength);
    out[0] = value_.Get() ? 1 : 0;
    return OptionBlocks::Answer(ControlResult::Success, 1, outLength);
}

}   // namespace VexaCore
