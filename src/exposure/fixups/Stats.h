#pragma once

#include "VexaExport.h"

namespace VexaCore {

// Minimum, maximum, mean and spread of a run of values, in one pass: the mean and the sum of
// squared deviations by the running (Welford) update, each value once, starting from the first.
// variance = sum / (count - 1), so a single value has a NaN variance and deviation; the
// deviation is the square root of the variance in both forms. All zero at construction, after
// Reset, and after a Set of no values (start = end, start > end or null values).
class VEXA_API Stats
{
public:
    Stats() = default;

    // The values at positions start ... end - 1.
    void Set(const unsigned short* values, int start, int end);
    void Set(const double* values, int start, int end);

    int Count() const { return count_; }
    double Min() const { return min_; }
    double Max() const { return max_; }
    double Mean() const { return mean_; }
    double Variance() const { return variance_; }
    double SD() const { return sd_; }
    double Range() const { return max_ - min_; }
    void Reset();

private:
    template <class T>
    void Take(const T* values, int start, int end);

    int count_ = 0;
    double min_ = 0.0;
    double max_ = 0.0;
    double mean_ = 0.0;
    double squares_ = 0.0;
    double variance_ = 0.0;
    double sd_ = 0.0;
};

}   // namespace VexaCore
