#pragma once

namespace VexaCore {

// How far above the mean a pixel must lie to be hot: the threshold is mean + (value + 1)
// standard deviations, so the higher the value, the fewer pixels are hot. Any int is a valid
// value; Default is what automatic removal uses.
enum class HotPixelSensitivity : int
{
    Default = 1,
};

}   // namespace VexaCore
