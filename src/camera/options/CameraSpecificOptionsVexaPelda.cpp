/*
 * Fills the Pelda camera's option table in one constructor: the base class receives the gain and
 * offset limits, then the options common to both models are added.
 */
#include "camera/options/CameraSpecificOptionsVexaPelda.h"

namespace VexaCore {

CameraSpecificOptionsVexaPelda::CameraSpecificOptionsVexaPelda(IFX3Device* device, bool secondModel)
    : CameraSpecificOptionsBase(device, 0, GainMaximum, 0, OffsetMaximum)
{
    AddOption(GetFX3Version());
    AddOption(GetFPGAVersion());
    AddOption(GetLowPreset());
    AddOption(GetMedPreset());
    AddOption(GetHighPreset());
    AddOption(GetCustomGain());
    AddOption(GetCustomOffset());
    AddOption(GetGainOffsetMode());
    AddOption(GetEvenIllumination());
    AddOption(GetPadData());
    AddOption(GetPowerSaveDuringLongExposure());
    AddDebugIOLines();
    // On the first model these two stay unlisted, so asking for them gives 1.
    if (secondModel) {
        AddOption(MakeExposureSpeed(false));
        AddOption(GetBitSendMode());
    }
}

}   // namespace VexaCore
