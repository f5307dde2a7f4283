#pragma once

#include <cstdint>

namespace VexaCore {

// Whether a camera's sensor is monochrome or carries a colour (Bayer) filter. Undetermined is
// for cameras that have not told yet.
enum class CameraColourType : int32_t
{
    Undetermined = 0,
    Monochrome = 1,
    Colour = 2,
};

}   // namespace VexaCore
