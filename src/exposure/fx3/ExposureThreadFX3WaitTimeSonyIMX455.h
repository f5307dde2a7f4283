#pragma once

#include "VexaExport.h"
#include "exposure/fx3/ExposureThreadFX3WaitTime.h"

namespace VexaCore {

// The IMX455's wait: the exposure time and 50 ms for the sensor's longer read-out start.
class VEXA_API ExposureThreadFX3WaitTimeSonyIMX455 : public ExposureThreadFX3WaitTimePCTriggered
{
public:
    static constexpr int ExtraMs = 50;

    int TimeoutMs(int ms, bool& ok) override;
};

}   // namespace VexaCore
