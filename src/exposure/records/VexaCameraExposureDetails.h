#pragma once

#include "VexaExport.h"
#include "exposure/records/IVexaCameraExposureDetails.h"

namespace VexaCore {

// The value snapshot of one exposure's settings: the exposure thread takes it at each start so
// that later changes of the live settings do not disturb the exposure in flight, and only the
// exposure thread reads it afterwards. No field is ever unset: bins and bin maxima start at 1,
// everything else at 0 or false. Copyable.
class VEXA_API VexaCameraExposureDetails : public IVexaCameraExposureDetails
{
public:
    VexaCameraExposureDetails() = default;
    // The values of other (see SetFrom).
    explicit VexaCameraExposureDetails(IVexaCameraExposureDetails* other);
    // The geometry only; every other field as in the default.
    VexaCameraExposureDetails(int xStart, int yStart, int xNum, int yNum, int xBin, int yBin);
    VexaCameraExposureDetails(const VexaCameraExposureDetails&) = default;
    VexaCameraExposureDetails& operator=(const VexaCameraExposureDetails&) = default;
    virtual ~VexaCameraExposureDetails() = default;

    int GetXBin() const override { return xBin_; }
    int GetYBin() const override { return yBin_; }
    int GetXBinMax() const override { return xBinMax_; }
    int GetYBinMax() const override { return yBinMax_; }
    int GetXStart() const override { return xStart_; }
    int GetYStart() const override { return yStart_; }
    int GetXNum() const override { return xNum_; }
    int GetYNum() const override { return yNum_; }
    bool IsSubframe() const override { return isSubframe_; }
    bool GetIsPreview() const override { return isPreview_; }
    int GetPreChargeMode() const override { return preChargeMode_; }
    bool GetPreChargeInSlowMode() const override { return preChargeInSlowMode_; }
    bool GetIsContinuousExposure() const override { return continuous_; }
    bool GetInDarkMode() const override { return darkMode_; }
    bool GetIn8BitMode() const override { return eightBitMode_; }
    bool GetInSubSampleMode() const override { return subSampleMode_; }
    bool GetIsOverSampled() const override { return overSampled_; }
    bool GetSwitchAmplifier() const override { return switchAmplifier_; }
    bool GetStopGuidingBeforeDownload() const override { return stopGuidingBeforeDownload_; }
    bool GetIsFIFO() const override { return fifo_; }
    float GetOverlappedExposureTime() const override { return overlappedExposureTime_; }
    // Copies every value of other, the preview flag included.
    void SetFrom(IVexaCameraExposureDetails* other) override;

    void SetXStart(int value) { xStart_ = value; }
    void SetYStart(int value) { yStart_ = value; }
    void SetXNum(int value) { xNum_ = value; }
    void SetYNum(int value) { yNum_ = value; }
    void SetXBin(int value) { xBin_ = value; }
    void SetYBin(int value) { yBin_ = value; }

private:
    int xBin_ = 1;
    int yBin_ = 1;
    int xBinMax_ = 1;
    int yBinMax_ = 1;
    int xStart_ = 0;
    int yStart_ = 0;
    int xNum_ = 0;
    int yNum_ = 0;
    bool isSubframe_ = false;
    bool isPreview_ = false;
    int preChargeMode_ = 0;
    bool preChargeInSlowMode_ = false;
    bool continuous_ = false;
    bool darkMode_ = false;
    bool eightBitMode_ = false;
    bool subSampleMode_ = false;
    bool overSampled_ = false;
    bool switchAmplifier_ = false;
    bool stopGuidingBeforeDownload_ = false;
    bool fifo_ = false;
    float overlappedExposureTime_ = 0.0f;
};

}   // namespace VexaCore
