#pragma once

namespace VexaCore {

// How a camera overlaps the next exposure with the read-out of the previous image.
enum class OverlappedExposureMode : int
{
    None = 0,
    // The overlap given as a time in milliseconds.
    Normal = 1,
    // The overlap given as a number of lines.
    Short = 2,
};

}   // namespace VexaCore
