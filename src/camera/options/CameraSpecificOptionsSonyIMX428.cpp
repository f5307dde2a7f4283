/*
 * Chooses and orders the options for one group of Sony sensors, then runs the shared Sony set-up.
 */
#include "camera/options/CameraSpecificOptionsSonyIMX428.h"

namespace VexaCore {

CameraSpecificOptionsSonyIMX428::CameraSpecificOptionsSonyIMX428(IFX3Device* device,
                                                                 uint16_t maximumGain,
                                                                 bool restricted)
    : CameraSpecificOptionsBase(device, 0, maximumGain, 0, OffsetMaximum)
{
    AddOption(GetFX3Version());
    AddOption(GetFPGAVersion());
    // Restricted options are still made and read by the base; unlisted, their ids are refused.
    if (!restricted) {
        AddOption(GetCustomGain());
        AddOption(GetCustomOffset());
        AddOption(GetPadData());
        AddOption(GetLowPreset());
        AddOption(GetMedPreset());
        AddOption(GetHighPreset());
        AddOption(GetGainOffsetMode());
    }
    AddOption(MakeExposureSpeed(false));
    AddOption(GetBitSendMode());
    AddOption(GetSensorTemp());
    AddDebugIOLines();
    AddOption(GetSupplyMode());
    AddOption(GetStartExposureDelay());
    AddOption(GetEndExposureDelay());
    // Must come last: it writes exposure speed through the list and may append the heater.
    FinishSonyIMXSetUp();
}

}   // namespace VexaCore
