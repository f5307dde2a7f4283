#pragma once

#include <cstdint>

namespace VexaCore {

// The state of an exposure thread. Idle, then Waiting on a start, Exposing, Downloading, and
// Idle again when the image is published or the cycle fails; any state but Idle goes to
// Aborting on a cancel and from there back to Idle. Only the FX3 thread uses TriggeredDownload
// (it reads the frame of an armed external trigger).
enum class ExposureState : int32_t
{
    Idle = 0,
    Waiting = 1,
    Exposing = 2,
    Downloading = 3,
    Aborting = 4,
    TriggeredDownload = 5,
};

}   // namespace VexaCore
