#pragma once

#include "VexaExport.h"
#include "exposure/fx3/ExposureThreadFX3WaitTime.h"

namespace VexaCore {

// The wait of the Sony IMX cameras other than the IMX455: up to the exposure time.
class VEXA_API ExposureThreadFX3WaitTimeSonyIMX428 : public ExposureThreadFX3WaitTimePCTriggered
{};

}   // namespace VexaCore
