#pragma once

#include <atomic>

#include "VexaExport.h"
#include "core/events/EventHandler.h"
#include "exposure/records/IExposureSettings.h"

namespace VexaCore {

class IPreviewControl;
class IVexaCameraDetails;

// The live exposure settings of one camera, checked against its details. The camera owns one;
// the details and the preview control are borrowed from it. The preview flag is not stored
// here: GetIsPreview asks the preview control (PreviewControlEmpty until the camera gives its
// own).
//
// The facade changes the settings under the camera lock, and the exposure thread reads them,
// and writes the awaiting-trigger flag and the bins, without that lock. Every scalar is
// therefore a relaxed atomic: a reader sees each value whole, old or new. A group of values
// (the four of a subframe) is not changed atomically as a whole.
class VEXA_API ExposureSettings : public IExposureSettings
{
public:
    // A null preview control means PreviewControlEmpty::App; null details mean a camera that
    // has nothing (no size, no capabilities).
    explicit ExposureSettings(IVexaCameraDetails* details, IPreviewControl* preview = nullptr);
    ExposureSettings(const ExposureSettings&) = delete;
    ExposureSettings& operator=(const ExposureSettings&) = delete;

    int GetXBin() const override { return xBin_.load(std::memory_order_relaxed); }
    int GetYBin() const override { return yBin_.load(std::memory_order_relaxed); }
    int GetXBinMax() const override { return xBinMax_.load(std::memory_order_relaxed); }
    int GetYBinMax() const override { return yBinMax_.load(std::memory_order_relaxed); }
    int GetXStart() const override { return xStart_.load(std::memory_order_relaxed); }
    int GetYStart() const override { return yStart_.load(std::memory_order_relaxed); }
    int GetXNum() const override { return xNum_.load(std::memory_order_relaxed); }
    int GetYNum() const override { return yNum_.load(std::memory_order_relaxed); }
    bool IsSubframe() const override { return isSubframe_.load(std::memory_order_relaxed); }
    bool GetIsPreview() const override;
    int GetPreChargeMode() const override { return preChargeMode_.load(std::memory_order_relaxed); }
    bool GetPreChargeInSlowMode() const override { return Read(preChargeInSlowMode_); }
    bool GetIsContinuousExposure() const override { return Read(continuous_); }
    bool GetInDarkMode() const override { return Read(darkMode_); }
    bool GetIn8BitMode() const override { return Read(eightBitMode_); }
    bool GetInSubSampleMode() const override { return Read(subSampleMode_); }
    bool GetIsOverSampled() const override { return Read(overSampled_); }
    bool GetSwitchAmplifier() const override { return Read(switchAmplifier_); }
    bool GetStopGuidingBeforeDownload() const override { return Read(stopGuidingBeforeDownload_); }
    bool GetIsFIFO() const override { return Read(fifo_); }
    float GetOverlappedExposureTime() const override
    {
        return overlappedExposureTime_.load(std::memory_order_relaxed);
    }
    // Copies bins, maxima, start, size and the subframe flag, hands the preview flag to the
    // preview control, then copies the modes and the overlapped time. No setter checks apply,
    // no event of these settings is raised, and the awaiting-trigger flag is not copied.
    void SetFrom(IVexaCameraExposureDetails* other) override;

    void SetBinning(int x, int y) override;
    // 1 for a negative start or one at or past the sensor's edge; otherwise stores the start and
    // answers 0. The size is kept, even when it now reaches past the edge.
    int SetSubFramePosition(int x, int y) override;
    // SetSubFrame with the stored start.
    int SetSubFrameSize(int width, int height) override;
    // 1 for a negative start, a size of 0 or below, or a frame past the sensor's edge; otherwise
    // stores all four, marks a subframe when it is smaller than the sensor, and answers 0.
    int SetSubFrame(int x, int y, int width, int height) override;
    void SetIsAwaitingTrigger(bool value) override { Write(awaitingTrigger_, value); }
    bool GetIsAwaitingTrigger() const override { return Read(awaitingTrigger_); }
    int SetIsContinuousExposure(bool value) override;
    int SetInDarkMode(bool value) override;
    int SetIn8BitMode(bool value) override;
    void SetInSubSampleMode(bool value) override { Write(subSampleMode_, value); }
    void SetIsOverSampled(bool value) override { Write(overSampled_, value); }
    int SetSwitchAmplifier(bool value) override;
    void SetStopGuidingBeforeDownload(bool value) override
    {
        Write(stopGuidingBeforeDownload_, value);
    }
    int SetIsFIFO(bool value) override;
    void SetOverlappedExposureTime(float seconds) override;
    void SetPreChargeMode(int mode) override;
    void SetPreChargeInSlowMode(bool value) override { Write(preChargeInSlowMode_, value); }
    IEventHandler* BinningUpdated() override { return &binningUpdated_; }
    IEventHandler* DarkModeUpdated() override { return &darkModeUpdated_; }

    void SetMaxBinning(int x, int y);
    // The whole sensor.
    void ResetSubframe();
    // Null means PreviewControlEmpty::App.
    void SetPreviewControl(IPreviewControl* preview);

private:
    static bool Read(const std::atomic<bool>& flag) { return flag.load(std::memory_order_relaxed); }
    static void Write(std::atomic<bool>& flag, bool value)
    {
        flag.store(value, std::memory_order_relaxed);
    }

    std::atomic<int> xBin_{1};
    std::atomic<int> yBin_{1};
    std::atomic<int> xBinMax_{1};
    std::atomic<int> yBinMax_{1};
    std::atomic<int> xStart_{0};
    std::atomic<int> yStart_{0};
    std::atomic<int> xNum_{0};
    std::atomic<int> yNum_{0};
    std::atomic<bool> isSubframe_{false};
    std::atomic<IPreviewControl*> preview_;
    std::atomic<int> preChargeMode_{0};
    std::atomic<bool> preChargeInSlowMode_{false};
    std::atomic<bool> continuous_{false};
    std::atomic<bool> stopGuidingBeforeDownload_{true};
    std::atomic<bool> darkMode_{false};
    std::atomic<bool> eightBitMode_{false};
    std::atomic<bool> subSampleMode_{false};
    std::atomic<bool> awaitingTrigger_{false};
    std::atomic<bool> overSampled_{false};
    std::atomic<bool> switchAmplifier_{true};
    std::atomic<bool> fifo_{false};
    std::atomic<float> overlappedExposureTime_{0.0f};
    IVexaCameraDetails* details_;
    EventHandler binningUpdated_;
    EventHandler darkModeUpdated_;
};

}   // namespace VexaCore
