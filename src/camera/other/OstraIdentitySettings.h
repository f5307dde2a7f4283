#pragma once

#include <atomic>
#include <cstdint>

#include "VexaExport.h"

namespace VexaCore {

// The two values that decide which FlyCapture cameras are accepted as the system's own: a
// camera passes when the two 16-bit numbers of its identity leaf, exclusive-or Key, equal
// Expected. A setting, so that a host can set its own before the first connect; never logged.
class VEXA_API OstraIdentitySettings
{
public:
    static constexpr uint16_t DefaultKey = 0x5A17;
    static constexpr uint16_t DefaultExpected = 0x3C6E;

    static std::atomic<uint16_t> Key;
    static std::atomic<uint16_t> Expected;
};

}   // namespace VexaCore
