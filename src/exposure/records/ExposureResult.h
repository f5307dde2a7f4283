#pragma once

#include "VexaExport.h"
#include "exposure/records/IExposureResult.h"

namespace VexaCore {

// The outcome of one download as a value: still connected and nothing else until the download
// says otherwise. Copyable; the exposure thread resets it at the start of each download.
class VEXA_API ExposureResult : public IExposureResult
{
public:
    ExposureResult() = default;
    ExposureResult(const ExposureResult&) = default;
    ExposureResult& operator=(const ExposureResult&) = default;
    virtual ~ExposureResult() = default;

    bool Success() const override { return success_; }
    bool NoExposure() const override { return noExposure_; }
    bool IsStillConnected() const override { return stillConnected_; }
    bool IsHiRes() const override { return hiRes_; }
    bool AwaitingTriggerError() const override { return awaitingTriggerError_; }
    bool BlackLevelAdjustmentError() const override { return blackLevelAdjustmentError_; }

    void SetSuccess(bool value) { success_ = value; }
    void SetNoExposure(bool value) { noExposure_ = value; }
    void SetIsStillConnected(bool value) { stillConnected_ = value; }
    void SetIsHiRes(bool value) { hiRes_ = value; }
    void SetAwaitingTriggerError(bool value) { awaitingTriggerError_ = value; }
    void SetBlackLevelAdjustmentError(bool value) { blackLevelAdjustmentError_ = value; }
    // Back to the values at construction.
    void Reset() { *this = ExposureResult(); }

private:
    bool success_ = false;
    bool noExposure_ = false;
    bool stillConnected_ = true;
    bool awaitingTriggerError_ = false;
    bool blackLevelAdjustmentError_ = false;
    bool hiRes_ = false;
};

}   // namespace VexaCore
