/*
 * Lists a shorter Sony table, without sensor temperature or exposure delays, and gives direct
 * access to the custom gain.
 */
#include "camera/options/CameraSpecificOptionsSonyIMX455.h"

namespace VexaCore {

CameraSpecificOptionsSonyIMX455::CameraSpecificOptionsSonyIMX455(IFX3Device* device,
                                                                 uint16_t maximumGain,
                                                                 bool restricted)
    : CameraSpecificOptionsBase(device, 0, maximumGain, 0, OffsetMaximum)
{
    AddOption(GetFX3Version());
    AddOption(GetFPGAVersion());
    if (!restricted) {
        AddOption(GetCustomGain());
        AddOption(GetCustomOffset());
        AddOption(GetLowPreset());
        AddOption(GetMedPreset());
        AddOption(GetHighPreset());
        AddOption(GetGainOffsetMode());
    }
    // Made and listed before the set-up below, which skips a null exposure speed.
    AddOption(MakeExposureSpeed(true));
    AddDebugIOLines();
    FinishSonyIMXSetUp();
}

uint16_t CameraSpecificOptionsSonyIMX455::CustomGainValue()
{
    // Reads the member, not the list, so it also works for a restricted camera.
    return GetCustomGain()->GetValue();
}

}   // namespace VexaCore
