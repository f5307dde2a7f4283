#pragma once

#include <cstdint>
#include <vector>

#include "VexaExport.h"
#include "core/time/IVexaTime.h"

namespace VexaCore {

// A time stamp: the millisecond tick (for differences, wrapping about every 49.7 days) paired
// with the UTC calendar time (for printing). Serialised form, 20 bytes, little-endian:
//   0 tick (4 bytes), then 2 bytes each: 4 year, 6 month (1-12), 8 day of week (0 = Sunday),
//   10 day, 12 hour (UTC), 14 minute, 16 second, 18 millisecond.
// The stamp owns its byte and print buffers. One thread writes a stamp; see IVexaTime for readers.
class VEXA_API VexaTime : public IVexaTime
{
public:
    static constexpr int kByteCount = 20;

    VexaTime() = default;

    // Tick and calendar of this moment; valid.
    void SetToNow();
    // other moved ms milliseconds forward (or back), tick and calendar alike; valid. When other's
    // calendar is no real date (a never-set stamp, say) only the tick moves. Null changes nothing.
    void SetFrom(const VexaTime* other, int ms);
    // From the serialised form; valid. Null or fewer than 20 bytes changes nothing.
    void SetFrom(const std::vector<char>* bytes);

    int EllapsedMS() const override;
    const std::vector<char>* GetBytes() const override;
    char* Print() const override;
    int MSPart() const override;

    // a's tick minus b's, as a wrapping 32-bit difference; 0 when either is null.
    static int DifferenceMS(const VexaTime* a, const VexaTime* b);
    // The current UTC time as "hh:mm:ss:mmm" in one buffer shared by the whole process; each call
    // overwrites the previous text.
    static char* PrintCurrentTime();

private:
    struct Calendar
    {
        uint16_t year = 0;
        uint16_t month = 0;
        uint16_t dayOfWeek = 0;
        uint16_t day = 0;
        uint16_t hour = 0;
        uint16_t minute = 0;
        uint16_t second = 0;
        uint16_t millisecond = 0;
    };

    bool valid_ = false;
    int32_t tick_ = 0;
    Calendar calendar_;
    mutable std::vector<char> bytes_;
    mutable char print_[200] = {};
};

} // namespace VexaCore
