#pragma once

#include "VexaExport.h"

namespace VexaCore {

class IVexaCameraExposureDetails;

// One read-out request as a value: the exposure details (borrowed for as long as the request
// is in use), the exposure time (ms, or µs for a micro exposure) and four flags. Copying and
// moving copy every field.
//
// The time becomes an integer in one place only, ToInt: truncation towards zero, saturation at
// the int range and 0 for NaN, so that no conversion of a host's float is undefined.
class VEXA_API ReadCCDDetails
{
public:
    ReadCCDDetails(IVexaCameraExposureDetails* exposureDetails, float exposureTime,
                   bool isBiasFrame, bool isMicroExposure, bool isOverlapped,
                   bool isAwaitingTrigger);

    IVexaCameraExposureDetails* GetExposureDetails() const { return exposureDetails_; }
    float GetExposureTime() const { return exposureTime_; }
    bool GetIsBiasFrame() const { return isBiasFrame_; }
    bool GetIsMicroExposure() const { return isMicroExposure_; }
    bool GetIsOverlapped() const { return isOverlapped_; }
    bool GetIsAwaitingTrigger() const { return isAwaitingTrigger_; }

    // The exposure time truncated to an integer, in its own unit: what the read-out commands
    // carry.
    int GetTruncatedTime() const;
    // The wait after the read-out command in ms: the time, or for a micro exposure the time
    // x 0.001, truncated.
    int GetDelayMs() const;

    // Truncates towards zero; values beyond the int range saturate; NaN gives 0.
    static int ToInt(double value);

private:
    IVexaCameraExposureDetails* exposureDetails_;
    float exposureTime_;
    bool isBiasFrame_;
    bool isMicroExposure_;
    bool isOverlapped_;
    bool isAwaitingTrigger_;
};

}   // namespace VexaCore
