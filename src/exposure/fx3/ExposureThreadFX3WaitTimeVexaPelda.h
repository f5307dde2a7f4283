#pragma once

#include "VexaExport.h"
#include "exposure/fx3/ExposureThreadFX3WaitTime.h"

namespace VexaCore {

// The Pelda camera's wait: up to the exposure time.
class VEXA_API ExposureThreadFX3WaitTimeVexaPelda : public ExposureThreadFX3WaitTimePCTriggered
{};

}   // namespace VexaCore
