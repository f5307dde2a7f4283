#pragma once

#include <cstdint>

namespace VexaCore::FlyCapture2 {

// The identifier of one camera on the bus: four 32-bit words, zero at construction. A backend
// fills it from a bus index or a serial number; only the backend gives the words a meaning.
struct PGRGuid
{
    std::uint32_t value[4] = {0, 0, 0, 0};

    bool operator==(const PGRGuid& other) const
    {
        return value[0] == other.value[0] && value[1] == other.value[1] &&
            value[2] == other.value[2] && value[3] == other.value[3];
    }
    bool operator!=(const PGRGuid& other) const { return !(*this == other); }
};

} // namespace VexaCore::FlyCapture2
