/*
 * Both Set overloads feed one template that clears the previous run first, so results never
 * accumulate across calls.
 */
#include "exposure/fixups/Stats.h"

#include <cmath>

namespace VexaCore {

void Stats::Reset()
{
    *this = Stats();
}

template <class T>
void Stats::Take(const T* values, int start, int end)
{
    Reset();
    if (values == nullptr || start >= end)
        return;
    const double first = static_cast<double>(values[start]);
    count_ = 1;
    min_ = max_ = mean_ = first;
    for (int i = start + 1; i < end; ++i) {
        const double x = static_cast<double>(values[i]);
        ++count_;
        if (x < min_)
            min_ = x;
        if (x > max_)
            max_ = x;
        const double delta = x - mean_;
        mean_ += delta / count_;
        // One factor uses the mean before this value, the other the mean after it: for 2 then 4,
        // delta is 2, the mean becomes 3 and squares_ grows by 2 * 1 = 2.
        squares_ += delta * (x - mean_);
    }
    variance_ = squares_ / (count_ - 1);
    sd_ = std::sqrt(variance_);
}

void Stats::Set(const unsigned short* values, int start, int end)
{
    Take(values, start, end);
}

void Stats::Set(const double* values, int start, int end)
{
    Take(values, start, end);
}

}   // namespace VexaCore
