#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <vector>

#include "camera/control/IManagableVexaCameraControl.h"
#include "camera/controls/blacklevel/IADCControl.h"
#include "camera/controls/guiding/IGuidingControl.h"
#include "exposure/records/IVexaCameraExposureDetails.h"
#include "platform/PlatformClock.h"
#include "platform/PlatformSleep.h"
#include "support/common/CallJournal.h"
#include "support/exposure/ExposureFields.h"

namespace VexaTest {

// Sensor commands that keep each SendReadCCD request (and journal it as "Sensor.SendReadCCD"
// with the time in thousandths and the four flags); the other steps only journal.
class SensorControlDouble : public VexaCore::IManagableVexaCameraControl
{
public:
    struct ReadRequest
    {
        float exposureTime = 0.0f;
        bool bias = false;
        bool micro = false;
        bool overlapped = false;
        bool awaitingTrigger = false;
        int xNum = 0;
    };

    explicit SensorControlDouble(CallJournal* journal) : journal_(journal) {}

    void ClearVReg() override { journal_->Record("Sensor", "ClearVReg"); }
    void EnableAmplifier(bool on) override { journal_->Record("Sensor", "EnableAmplifier", {on}); }
    void ShutdownThreadBasedObjects() override {}
    bool StartManualExposure(bool) override { return true; }
    void ClearCCD(bool) override {}
    bool SendReadCCD(VexaCore::IVexaCameraExposureDetails* details, float exposureTime,
                     bool isBiasFrame, bool isMicroExposure, bool isOverlapped,
                     bool isAwaitingTrigger) override;
    void CleanUpAfterCancel() override {}

    std::vector<ReadRequest> Requests() const;

private:
    CallJournal* journal_;
    mutable std::mutex mutex_;
    std::vector<ReadRequest> requests_;
};

// A guide port that journals StopGuiding ("Guiding.StopGuiding") and answers 0.
class GuidingDouble : public VexaCore::IGuidingControl
{
public:
    explicit GuidingDouble(CallJournal* journal) : journal_(journal) {}

    int Guide(int) override { return 0; }
    int GuidePort(int) override { return 0; }
    int PulseGuide(int, int) override { return 0; }
    int StopGuiding() override;
    bool HasGuidePort() const override { return true; }
    int GetGuideState() const override { return -1; }
    void SetGuideState(int) override {}

private:
    CallJournal* journal_;
};

// An ADC front end with a preview offset (0 at first) and an offset step that a test chooses
// (by default the current offset plus off-by / 10). Journals the two setters ("ADC.SetPreviewOffset",
// "ADC.SetPreviewOffsetValue") and each adjustment asked for ("ADC.GetPreviewOffsetAdjustment").
class AdcDouble : public VexaCore::IADCControl
{
public:
    explicit AdcDouble(CallJournal* journal) : journal_(journal) {}

    void Shutdown() override {}
    void AssertADC() override {}
    int GetPreviewGain() const override { return 0; }
    void SetPreviewGain(int) override {}
    int GetPreviewOffset() const override { return offset_.load(); }
    void SetPreviewOffset(int offset) override;
    void SetPreviewOffsetValue(int value) override;
    int GetPreviewOffsetAdjustment(int level) const override;

    void SetOffset(int offset) { offset_.store(offset); }
    // The new offset for a black level off by level; null restores the default.
    void SetAdjustment(std::function<int(int current, int level)> rule) { rule_ = std::move(rule); }

private:
    CallJournal* journal_;
    std::atomic<int> offset_{0};
    std::function<int(int, int)> rule_;
};

// A clock that moves only when the code under test sleeps: while it lives, the performance
// counter and the millisecond tick read its time (from a base far from 0), and every sleep of
// the installing thread is journaled ("Platform.Sleep") and moves the time on by its length
// instead of being spent. Advance moves it by hand (a hook inside a fake may call it).
class SleepDrivenClock
{
public:
    static constexpr int64_t BaseMs = 5000000;

    explicit SleepDrivenClock(CallJournal* journal);
    SleepDrivenClock(const SleepDrivenClock&) = delete;
    SleepDrivenClock& operator=(const SleepDrivenClock&) = delete;

    void Advance(int64_t ms) { nowMs_.fetch_add(ms); }
    int64_t NowMs() const { return nowMs_.load(); }
    const std::vector<int>& Sleeps() const { return sleeps_.Sleeps(); }
    void ClearSleeps() { sleeps_.Clear(); }

private:
    std::atomic<int64_t> nowMs_{BaseMs};
    VexaCore::Platform::ScopedCounterOverride counter_;
    VexaCore::Platform::ScopedTickOverride tick_;
    VexaCore::Platform::ScopedSleepRecorder sleeps_;
};

}   // namespace VexaTest
