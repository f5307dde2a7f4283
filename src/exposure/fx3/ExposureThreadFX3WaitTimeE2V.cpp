/*
 * Looks up the ADC choice on each call and lengthens the exposure time for the slow one.
 */
#include "exposure/fx3/ExposureThreadFX3WaitTimeE2V.h"

#include <cstdint>

#include "camera/options/ICameraSpecificOptions.h"

namespace VexaCore {

namespace {
constexpr int AdcSelectLength = 2;
}   // namespace

ExposureThreadFX3WaitTimeE2V::ExposureThreadFX3WaitTimeE2V(
    const std::atomic<ICameraSpecificOptions*>* options)
    : options_(options)
{}

int ExposureThreadFX3WaitTimeE2V::TimeoutMs(int ms, bool& ok)
{
    ok = false;
    // Loaded once, so the null check and the read use the same table even if the slot is swapped
    // in between.
    ICameraSpecificOptions* options = options_ != nullptr ? options_->load() : nullptr;
    if (options == nullptr)
        return 0;
    uint8_t buffer[AdcSelectLength] = {};
    int n = 0;
    if (options->GetData(AdcSelectOption, buffer, AdcSelectLength, n) != 0 || n != AdcSelectLength)
        return 0;
    ok = true;
    // 1000 ms gives 1000 on the fast ADC and 5000 on the slow one.
    return Extended(ms, buffer[0] != 0 ? 0 : SlowAdcExtraMs);
}

}   // namespace VexaCore
