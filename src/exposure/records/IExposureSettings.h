#pragma once

#include "VexaExport.h"
#include "core/events/IEventHandler.h"
#include "exposure/records/IVexaCameraExposureDetails.h"

namespace VexaCore {

// The live exposure settings of one camera, as the facade changes them. The setters that check
// answer 0 when they stored the value, 1 for a value out of range or a capability the camera
// lacks (8-bit, amplifier, FIFO, subframe), 5 for a function the camera lacks (continuous
// exposures, dark mode); a refused call changes nothing.
class VEXA_API IExposureSettings : public IVexaCameraExposureDetails
{
public:
    virtual ~IExposureSettings() = default;

    // A bin of 0 or below becomes 1; the bins are not checked against the maxima. Always raises
    // BinningUpdated, also when nothing changed.
    virtual void SetBinning(int x, int y) = 0;
    virtual int SetSubFramePosition(int x, int y) = 0;
    virtual int SetSubFrameSize(int width, int height) = 0;
    virtual int SetSubFrame(int x, int y, int width, int height) = 0;
    virtual void SetIsAwaitingTrigger(bool value) = 0;
    virtual bool GetIsAwaitingTrigger() const = 0;
    virtual int SetIsContinuousExposure(bool value) = 0;
    // Raises DarkModeUpdated when the value changes.
    virtual int SetInDarkMode(bool value) = 0;
    virtual int SetIn8BitMode(bool value) = 0;
    virtual void SetInSubSampleMode(bool value) = 0;
    virtual void SetIsOverSampled(bool value) = 0;
    virtual int SetSwitchAmplifier(bool value) = 0;
    virtual void SetStopGuidingBeforeDownload(bool value) = 0;
    virtual int SetIsFIFO(bool value) = 0;
    // Seconds.
    virtual void SetOverlappedExposureTime(float seconds) = 0;
    virtual void SetPreChargeMode(int mode) = 0;
    virtual void SetPreChargeInSlowMode(bool value) = 0;
    virtual IEventHandler* BinningUpdated() = 0;
    virtual IEventHandler* DarkModeUpdated() = 0;

    // The binned width and height, as GetNmrXPixel and GetNmrYPixel.
    int CalcXPixels() const { return GetNmrXPixel(); }
    int CalcYPixels() const { return GetNmrYPixel(); }
    int GetBinFactor() const { return GetYBin() * GetXBin(); }
};

}   // namespace VexaCore
