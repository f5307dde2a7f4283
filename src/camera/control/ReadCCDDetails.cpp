/*
 * Holds one read-out request and turns its floating-point time into the integers that the command
 * and the wait use, both through the same clamped conversion.
 */
#include "camera/control/ReadCCDDetails.h"

#include <climits>
#include <cmath>

namespace VexaCore {

ReadCCDDetails::ReadCCDDetails(IVexaCameraExposureDetails* exposureDetails, float exposureTime,
                               bool isBiasFrame, bool isMicroExposure, bool isOverlapped,
                               bool isAwaitingTrigger)
    : exposureDetails_(exposureDetails),
      exposureTime_(exposureTime),
      isBiasFrame_(isBiasFrame),
      isMicroExposure_(isMicroExposure),
      isOverlapped_(isOverlapped),
      isAwaitingTrigger_(isAwaitingTrigger)
{}

int ReadCCDDetails::GetTruncatedTime() const
{
    return ToInt(exposureTime_);
}

int ReadCCDDetails::GetDelayMs() const
{
    // A micro exposure of 2500 µs becomes 2.5 and so waits 2 ms; one of 800 µs waits 0 ms.
    return ToInt(isMicroExposure_ ? exposureTime_ * 0.001 : exposureTime_);
}

int ReadCCDDetails::ToInt(double value)
{
    // A plain cast of NaN or of a value outside the int range is undefined behaviour.
    if (std::isnan(value))
        return 0;
    // Infinity ends here too, and negative infinity at the lower bound.
    if (value >= static_cast<double>(INT_MAX))
        return INT_MAX;
    if (value <= static_cast<double>(INT_MIN))
        return INT_MIN;
    return static_cast<int>(value);
}

}   // namespace VexaCore
