#pragma once

#include "exposure/records/IVexaCameraExposureDetails.h"

namespace VexaTest {

// The settings of one exposure as plain fields, every one of them settable, for the code that
// reads exposure details (a sensor read-out, an FX2 exposure control). What no field holds
// answers as a whole exposure would: bins up to 4, no FIFO, no overlap.
struct ExposureFields : VexaCore::IVexaCameraExposureDetails
{
    int xBin = 1;
    int yBin = 1;
    int xStart = 0;
    int yStart = 0;
    int xNum = 0;
    int yNum = 0;
    bool subframe = false;
    bool preview = false;
    int preChargeMode = 0;
    bool preChargeInSlowMode = false;
    bool continuous = false;
    bool dark = false;
    bool eightBit = false;
    bool subSample = false;
    bool overSampled = false;
    bool switchAmplifier = false;
    bool stopGuiding = false;

    // The whole of a width x height sensor at bin 1.
    static ExposureFields Whole(int width, int height)
    {
        ExposureFields fields;
        fields.xNum = width;
        fields.yNum = height;
        return fields;
    }

    int GetXBin() const override { return xBin; }
    int GetYBin() const override { return yBin; }
    int GetXBinMax() const override { return 4; }
    int GetYBinMax() const override { return 4; }
    int GetXStart() const override { return xStart; }
    int GetYStart() const override { return yStart; }
    int GetXNum() const override { return xNum; }
    int GetYNum() const override { return yNum; }
    bool IsSubframe() const override { return subframe; }
    bool GetIsPreview() const override { return preview; }
    int GetPreChargeMode() const override { return preChargeMode; }
    bool GetPreChargeInSlowMode() const override { return preChargeInSlowMode; }
    bool GetIsContinuousExposure() const override { return continuous; }
    bool GetInDarkMode() const override { return dark; }
    bool GetIn8BitMode() const override { return eightBit; }
    bool GetInSubSampleMode() const override { return subSample; }
    bool GetIsOverSampled() const override { return overSampled; }
    bool GetSwitchAmplifier() const override { return switchAmplifier; }
    bool GetStopGuidingBeforeDownload() const override { return stopGuiding; }
    bool GetIsFIFO() const override { return false; }
    float GetOverlappedExposureTime() const override { return 0.0f; }
    void SetFrom(IVexaCameraExposureDetails*) override {}
};

}   // namespace VexaTest
