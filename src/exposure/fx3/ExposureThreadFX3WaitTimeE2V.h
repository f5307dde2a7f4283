#pragma once

#include <atomic>

#include "VexaExport.h"
#include "exposure/fx3/ExposureThreadFX3WaitTime.h"

namespace VexaCore {

class ICameraSpecificOptions;

// The E2V camera's wait depends on the ADC it reads out through (option 92, two bytes): the
// fast ADC (first byte non-zero) waits the exposure time, the slow one 4000 ms more. An
// unreadable option answers false at once, so the thread skips the download.
//
// Borrows the camera's option slot (the camera swaps the table it points to); the camera
// outlives the policy.
class VEXA_API ExposureThreadFX3WaitTimeE2V : public ExposureThreadFX3WaitTimePCTriggered
{
public:
    static constexpr int AdcSelectOption = 92;
    static constexpr int SlowAdcExtraMs = 4000;

    explicit ExposureThreadFX3WaitTimeE2V(const std::atomic<ICameraSpecificOptions*>* options);

    int TimeoutMs(int ms, bool& ok) override;

private:
    const std::atomic<ICameraSpecificOptions*>* options_;
};

}   // namespace VexaCore
