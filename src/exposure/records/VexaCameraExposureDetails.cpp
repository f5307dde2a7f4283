/*
 * Freezes the settings of an exposure in plain fields, filled from another record or from bare
 * geometry, without checking any value.
 */
#include "exposure/records/VexaCameraExposureDetails.h"

namespace VexaCore {

VexaCameraExposureDetails::VexaCameraExposureDetails(IVexaCameraExposureDetails* other)
{
    // The fields already have their defaults when this runs, so a null source leaves a default
    // record.
    SetFrom(other);
}

VexaCameraExposureDetails::VexaCameraExposureDetails(int xStart, int yStart, int xNum, int yNum,
                                                     int xBin, int yBin)
    : xBin_(xBin), yBin_(yBin), xStart_(xStart), yStart_(yStart), xNum_(xNum), yNum_(yNum)
{}

void VexaCameraExposureDetails::SetFrom(IVexaCameraExposureDetails* other)
{
    if (other == nullptr || other == this)
        return;
    // The values are read one by one through the getters. If the source is the live settings, a
    // change made by another thread during the copy can leave old and new values side by side in
    // the snapshot.
    xBin_ = other->GetXBin();
    yBin_ = other->GetYBin();
    xBinMax_ = other->GetXBinMax();
    yBinMax_ = other->GetYBinMax();
    xStart_ = other->GetXStart();
    yStart_ = other->GetYStart();
    xNum_ = other->GetXNum();
    yNum_ = other->GetYNum();
    isSubframe_ = other->IsSubframe();
    isPreview_ = other->GetIsPreview();
    preChargeMode_ = other->GetPreChargeMode();
    preChargeInSlowMode_ = other->GetPreChargeInSlowMode();
    continuous_ = other->GetIsContinuousExposure();
    darkMode_ = other->GetInDarkMode();
    eightBitMode_ = other->GetIn8BitMode();
    subSampleMode_ = other->GetInSubSampleMode();
    overSampled_ = other->GetIsOverSampled();
    switchAmplifier_ = other->GetSwitchAmplifier();
    stopGuidingBeforeDownload_ = other->GetStopGuidingBeforeDownload();
    fifo_ = other->GetIsFIFO();
    overlappedExposureTime_ = other->GetOverlappedExposureTime();
}

}   // namespace VexaCore
