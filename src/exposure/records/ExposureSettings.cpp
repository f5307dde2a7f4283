#include "exposure/records/ExposureSettings.h"

#include <cstdint>

#include "camera/IVexaCameraDetails.h"
#include "camera/VexaCameraDetails.h"
#include "camera/controls/ControlResult.h"
#include "camera/controls/preview/PreviewControlEmpty.h"

namespace VexaCore {

namespace {

constexpr auto Relaxed = std::memory_order_relaxed;

IPreviewControl* OrEmpty(IPreviewControl* preview)
{
    return preview != nullptr ? preview : &PreviewControlEmpty::App;
}

IVexaCameraDetails* OrNoCamera(IVexaCameraDetails* details)
{
    // One instance serves each settings object built without details; it is created on the first
    // such call.
    static VexaCameraDetails noCamera;
    return details != nullptr ? details : &noCamera;
}

}   // namespace

ExposureSettings::ExposureSettings(IVexaCameraDetails* details, IPreviewControl* preview)
    : preview_(OrEmpty(preview)), details_(OrNoCamera(details))
{}

bool ExposureSettings::GetIsPreview() const
{
    return preview_.load(Relaxed)->GetIsPreview();
}

void ExposureSettings::SetFrom(IVexaCameraExposureDetails* other)
{
    if (other == nullptr)
        return;
    xBin_.store(other->GetXBin(), Relaxed);
    yBin_.store(other->GetYBin(), Relaxed);
    xBinMax_.store(other->GetXBinMax(), Relaxed);
    yBinMax_.store(other->GetYBinMax(), Relaxed);
    xStart_.store(other->GetXStart(), Relaxed);
    yStart_.store(other->GetYStart(), Relaxed);
    xNum_.store(other->GetXNum(), Relaxed);
    yNum_.store(other->GetYNum(), Relaxed);
    Write(isSubframe_, other->IsSubframe());
    preview_.load(Relaxed)->SetIsPreview(other->GetIsPreview());
    preChargeMode_.store(other->GetPreChargeMode(), Relaxed);
    Write(preChargeInSlowMode_, other->GetPreChargeInSlowMode());
    Write(continuous_, other->GetIsContinuousExposure());
    Write(stopGuidingBeforeDownload_, other->GetStopGuidingBeforeDownload());
    Write(darkMode_, other->GetInDarkMode());
    Write(eightBitMode_, other->GetIn8BitMode());
    Write(subSampleMode_, other->GetInSubSampleMode());
    Write(overSampled_, other->GetIsOverSampled());
    Write(switchAmplifier_, other->GetSwitchAmplifier());
    Write(fifo_, other->GetIsFIFO());
    overlappedExposureTime_.store(other->GetOverlappedExposureTime(), Relaxed);
}

void ExposureSettings::SetBinning(int x, int y)
{
    // SetBinning(0, 2) stores 1 and 2. The event comes after both stores, so a handler reads the
    // new pair, and it comes even for equal bins because the exposure thread repeats the current
    // bins to have the black level adjusted.
    xBin_.store(x <= 0 ? 1 : x, Relaxed);
    yBin_.store(y <= 0 ? 1 : y, Relaxed);
    binningUpdated_.Fire();
}

int ExposureSettings::SetSubFramePosition(int x, int y)
{
    // On a sensor 1000 wide, x = 999 is accepted and 1000 is refused. The subframe flag is left as
    // it was.
    if (x < 0 || y < 0 || x >= details_->GetWidth() || y >= details_->GetHeight())
        return ControlResult::BadArgument;
    xStart_.store(x, Relaxed);
    yStart_.store(y, Relaxed);
    return ControlResult::Success;
}

int ExposureSettings::SetSubFrameSize(int width, int height)
{
    // The stored start limits the size: with a start of 600 on a sensor 1000 wide, a width of 400
    // fits and 401 is refused.
    return SetSubFrame(GetXStart(), GetYStart(), width, height);
}

int ExposureSettings::SetSubFrame(int x, int y, int width, int height)
{
    const int sensorWidth = details_->GetWidth();
    const int sensorHeight = details_->GetHeight();
    // The ends are summed in 64 bits: a start and a size near INT_MAX would wrap as ints and
    // pass the check.
    if (x < 0 || y < 0 || width <= 0 || height <= 0 || int64_t{x} + width > sensorWidth ||
        int64_t{y} + height > sensorHeight)
        return ControlResult::BadArgument;
    xStart_.store(x, Relaxed);
    yStart_.store(y, Relaxed);
    xNum_.store(width, Relaxed);
    yNum_.store(height, Relaxed);
    // Comparing the sizes is enough: a frame as wide as the sensor passed the check above only
    // with x = 0, and the same holds for the height.
    Write(isSubframe_, width < sensorWidth || height < sensorHeight);
    return ControlResult::Success;
}

int ExposureSettings::SetIsContinuousExposure(bool value)
{
    // The capability is tested before the value, so switching the mode off is refused too.
    if (!details_->CanDoContinuousExposures())
        return ControlResult::NoFunction;
    Write(continuous_, value);
    return ControlResult::Success;
}

int ExposureSettings::SetInDarkMode(bool value)
{
    if (!details_->HasShutter())
        return ControlResult::NoFunction;
    // The exchange stores and yields the old value in one step, so two threads setting the same
    // new value raise the event once.
    if (darkMode_.exchange(value, Relaxed) != value)
        darkModeUpdated_.Fire();
    return ControlResult::Success;
}

int ExposureSettings::SetIn8BitMode(bool value)
{
    if (!details_->Has8BitMode())
        return ControlResult::BadArgument;
    Write(eightBitMode_, value);
    return ControlResult::Success;
}

int ExposureSettings::SetSwitchAmplifier(bool value)
{
    if (!details_->CanSwitchAmplifier())
        return ControlResult::BadArgument;
    Write(switchAmplifier_, value);
    return ControlResult::Success;
}

int ExposureSettings::SetIsFIFO(bool value)
{
    if (!details_->HasFIFO())
        return ControlResult::BadArgument;
    Write(fifo_, value);
    return ControlResult::Success;
}

void ExposureSettings::SetOverlappedExposureTime(float seconds)
{
    overlappedExposureTime_.store(seconds, Relaxed);
}

void ExposureSettings::SetPreChargeMode(int mode)
{
    preChargeMode_.store(mode, Relaxed);
}

void ExposureSettings::SetMaxBinning(int x, int y)
{
    xBinMax_.store(x, Relaxed);
    yBinMax_.store(y, Relaxed);
}

void ExposureSettings::ResetSubframe()
{
    // If the details report a width or height of 0, SetSubFrame refuses the call and the old frame
    // stays.
    SetSubFrame(0, 0, details_->GetWidth(), details_->GetHeight());
}

void ExposureSettings::SetPreviewControl(IPreviewControl* preview)
{
    preview_.store(OrEmpty(preview), Relaxed);
}

}   // namespace VexaCore
