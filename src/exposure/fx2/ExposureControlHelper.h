#pragma once

#include "VexaExport.h"

namespace VexaCore {

class ICommandDevice;
class IFX2Device;
class IParDevice;

// The steps that several FX2 families share: the trigger release after a triggered download,
// the drain of the parallel bus, and the exposure code of the families that count in
// microseconds and milliseconds. Stateless; the devices are borrowed for the call.
class VEXA_API ExposureControlHelper
{
public:
    // The camera command of the external trigger: byte 1 arms it, byte 0 releases it.
    static constexpr int TriggerCommand = 0x3D;
    // The FX2 pin that holds the camera in its trigger wait while high.
    static constexpr int TriggerPin = 6;
    static constexpr int TriggerPolls = 10;
    static constexpr int TriggerPollWaitMs = 20;
    // Below this many seconds the exposure is timed in microseconds.
    static constexpr double MicroExposureLimit = 0.05;
    static constexpr int MaxMilliseconds = 3000;

    // The trigger pin back to input, then the release command polled for 'O' (replyLength
    // bytes, little-endian); the poll's result is not used.
    static void CleanUpAwaitingTriggerAfterDownload(IFX2Device* fx2, ICommandDevice* commands,
                                                    int replyLength);
    // The parallel-bus time-out, then reads of chunkWords words into a scratch buffer until
    // one fails.
    static void FlushDeviceAfterDownload(IParDevice* par, int timeout, int chunkWords);
    // 0 s: code 0, actual 0, not micro. Below 0.05 s: micro, the code in microseconds (at
    // least 1). Otherwise the code in milliseconds, 1 to 3000. The length is widened to double
    // once and every step computed in double, so that the code does not depend on float
    // rounding; the actual length is the code's length.
    static void AssertExposureTimeZelkAndSci(float seconds, bool* micro, int* code, float* actual);

    // v truncated towards zero and limited to lo..hi; a NaN gives lo. Converting a double that
    // does not fit an int is undefined, so every code passes through here.
    static int TruncateClamped(double v, int lo, int hi);
};

}   // namespace VexaCore
