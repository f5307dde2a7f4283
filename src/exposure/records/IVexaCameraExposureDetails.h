#pragma once

#include "VexaExport.h"

namespace VexaCore {

// The geometry and modes of one exposure, as every stage after the start reads them (sensor
// commands, download, read-out geometry, fix-ups). Start and size are in unbinned sensor pixels
// (x start, y start the top-left corner; x num, y num the extent); bins are factors, 1 for none.
//
// Implemented by the live ExposureSettings of a camera and by the value snapshot
// VexaCameraExposureDetails. Neither is deleted through this view, so its destructor is
// protected and not virtual.
class VEXA_API IVexaCameraExposureDetails
{
public:
    virtual int GetXBin() const = 0;
    virtual int GetYBin() const = 0;
    virtual int GetXBinMax() const = 0;
    virtual int GetYBinMax() const = 0;
    virtual int GetXStart() const = 0;
    virtual int GetYStart() const = 0;
    virtual int GetXNum() const = 0;
    virtual int GetYNum() const = 0;
    virtual bool IsSubframe() const = 0;
    virtual bool GetIsPreview() const = 0;
    virtual int GetPreChargeMode() const = 0;
    virtual bool GetPreChargeInSlowMode() const = 0;
    virtual bool GetIsContinuousExposure() const = 0;
    virtual bool GetInDarkMode() const = 0;
    virtual bool GetIn8BitMode() const = 0;
    virtual bool GetInSubSampleMode() const = 0;
    virtual bool GetIsOverSampled() const = 0;
    virtual bool GetSwitchAmplifier() const = 0;
    virtual bool GetStopGuidingBeforeDownload() const = 0;
    virtual bool GetIsFIFO() const = 0;
    // Seconds.
    virtual float GetOverlappedExposureTime() const = 0;
    // Copies the values of other (null copies nothing); what is copied depends on the kind.
    virtual void SetFrom(IVexaCameraExposureDetails* other) = 0;

    // The binned width and height (integer division). A bin below 1 counts as 1, so a record
    // that was never given its bins cannot divide by zero.
    int GetNmrXPixel() const { return GetXNum() / AtLeastOne(GetXBin()); }
    int GetNmrYPixel() const { return GetYNum() / AtLeastOne(GetYBin()); }

protected:
    ~IVexaCameraExposureDetails() = default;

private:
    static int AtLeastOne(int bin) { return bin < 1 ? 1 : bin; }
};

}   // namespace VexaCore
