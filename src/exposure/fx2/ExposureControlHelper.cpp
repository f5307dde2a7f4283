/*
 * Holds the arithmetic and device steps that several exposure controls share. Each works only on
 * its arguments, so the order of calls is up to the control. Both exposure scales round to the
 * nearest unit by adding 0.5 before TruncateClamped cuts the fraction, and then report the length
 * the code really stands for.
 */
#include "exposure/fx2/ExposureControlHelper.h"

#include <cstddef>
#include <limits>
#include <vector>

#include "device/fx2/ICommandDevice.h"
#include "device/fx2/IFX2Device.h"
#include "device/fx2/IParDevice.h"

namespace VexaCore {

namespace {
constexpr int ReleaseByte = 0;
constexpr char Released = 'O';
}   // namespace

void ExposureControlHelper::CleanUpAwaitingTriggerAfterDownload(IFX2Device* fx2,
                                                                ICommandDevice* commands,
                                                                int replyLength)
{
    fx2->SetBitDirection(TriggerPin, false);
    commands->SendCommandBytePoll(TriggerCommand, ReleaseByte, static_cast<uint32_t>(Released),
                                  TriggerPolls, replyLength, TriggerPollWaitMs);
}

void ExposureControlHelper::FlushDeviceAfterDownload(IParDevice* par, int timeout, int chunkWords)
{
    par->SetTimeout(static_cast<unsigned short>(timeout));
    // The new time-out stays set even when there is no chunk size and so nothing to drain.
    if (chunkWords <= 0)
        return;
    std::vector<unsigned char> scratch(2 * static_cast<size_t>(chunkWords));
    while (par->In(scratch.data(), static_cast<unsigned int>(chunkWords))) {
    }
}

void ExposureControlHelper::AssertExposureTimeZelkAndSci(float seconds, bool* micro, int* code,
                                                         float* actual)
{
    const double s = seconds;
    if (s == 0.0) {
        *micro = false;
        *code = 0;
        *actual = 0.0f;
        return;
    }
    // 0.02 s gives 20000.5, so code 20000 in microseconds; 0.2 s gives 200.5, so code 200 in
    // milliseconds.
    if (s < MicroExposureLimit) {
        *micro = true;
        *code = TruncateClamped(s * 1000000.0 + 0.5, 1, std::numeric_limits<int>::max());
        *actual = static_cast<float>(*code * 0.000001);
        return;
    }
    *micro = false;
    *code = TruncateClamped(s * 1000.0 + 0.5, 1, MaxMilliseconds);
    *actual = static_cast<float>(*code * 0.001);
}

int ExposureControlHelper::TruncateClamped(double v, int lo, int hi)
{
    // Written as a negated comparison because every comparison with a NaN is false; v < lo would
    // let a NaN through to the cast.
    if (!(v >= lo))
        return lo;
    if (v >= hi)
        return hi;
    return static_cast<int>(v);
}

}   // namespace VexaCore
