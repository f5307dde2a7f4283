#pragma once

#include <cstdint>

namespace VexaCore {

// When a camera clears its vertical registers before a download. Any value other than Never
// and Always acts as LongExposures, so a mode read from a camera never falls through.
enum class ClearVRegMode : int32_t
{
    Never = 0,
    Always = 1,
    LongExposures = 2,
};

}   // namespace VexaCore
