#pragma once

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <mutex>
#include <string>

#include "camera/control/IManagableVexaCameraControl.h"
#include "camera/controls/shutter/IShutterControl.h"
#include "core/events/EventHandler.h"
#include "exposure/buffers/ImageBufferManager.h"
#include "exposure/fixups/IColumnRepair.h"
#include "exposure/fixups/IHotPixelRemover.h"
#include "exposure/fixups/IPostProcessor.h"
#include "exposure/fx2/IExposureControl.h"
#include "exposure/overlap/IOverlappedExposureControl.h"
#include "exposure/records/ExposureResult.h"
#include "exposure/records/ImageInfo.h"
#include "support/common/CallJournal.h"
#include "support/exposure/FakeWindowMessage.h"

namespace VexaCore {
class IDownloadInfo;
}

namespace VexaTest {

// A place in a fake's step where a test can stop the calling thread: Hold makes every call
// that passes it wait until Release (holds stay until then, across calls); WaitUntilHeld tells
// that a call is waiting there now. A call given an abort flag leaves the wait once the flag is
// set, unless the gate ignores aborts.
class StepGate
{
public:
    void Hold();
    void Release();
    void IgnoreAborts(bool ignore);
    bool WaitUntilHeld(int timeoutMs);
    // Calls waiting here now.
    int Waiting() const;
    void Pass(const VexaCore::IDownloadInfo* abort = nullptr);

private:
    mutable std::mutex mutex_;
    std::condition_variable changed_;
    bool holding_ = false;
    bool ignoreAborts_ = false;
    int waiting_ = 0;
};

// An IExposureControl whose answers a test scripts, over a real ImageBufferManager: each
// InitExposure sizes the back buffer to the binned geometry of the details, switches to it and
// rewrites the info (so a published info that were not a copy would change under the host);
// each successful download fills the buffer with a pattern numbered by the download. Every
// step is journaled ("Control": "InitExposure" {ms}, "InitWaitForTrigger", "WaitForTrigger",
// "SendReadCCD" {microseconds, bias, awaiting trigger}, "DownloadExposure" {aborted},
// "SetStartAndEndToNow" {ms}, "AbortDownload"). Results come from per-step queues (the default
// when empty); each step has a gate and a hook that runs first, on the calling thread. The
// download leaves its gate on an abort and then fails. Set scripts and hooks before the
// exposure thread may call; thread-safe for the queues.
class ScriptedExposureControl : public VexaCore::IExposureControl
{
public:
    struct Download
    {
        bool success = true;
        bool hiRes = false;
        bool awaitingTriggerError = false;
        bool blackLevelError = false;
    };

    explicit ScriptedExposureControl(CallJournal* journal);
    ~ScriptedExposureControl() override = default;

    void Shutdown() override {}
    bool InitExposure(VexaCore::IVexaCameraExposureDetails* details, float seconds) override;
    bool InitWaitForTrigger() override;
    bool WaitForTrigger(VexaCore::IDownloadInfo* info) override;
    void SendReadCCD(float seconds, bool isBias, VexaCore::IVexaCameraExposureDetails* details,
                     bool awaitingTrigger) override;
    VexaCore::IExposureResult* DownloadExposure(VexaCore::IDownloadInfo* info) override;
    void AbortDownload() override;
    void SetStartAndEndToNow(float seconds) override;
    const VexaCore::ImageInfo* GetImageInfo() const override { return &info_; }
    const VexaCore::IImageBuffer* GetImageBuffer() const override { return buffers_.Current(); }
    int GetDownloadPercent() const override { return 0; }
    VexaCore::IEventHandler* DownloadPercentChanged() override { return &percentChanged_; }

    // --- Script
    void PushInit(bool result);
    void PushArm(bool result);
    void PushTrigger(bool result);
    void PushDownload(Download result);
    void SetDefaultDownload(Download result);
    // The pixel at index of the image of download number n (from 1).
    static unsigned short PatternPixel(int download, int index);
    int Downloads() const { return downloads_.load(); }

    StepGate initGate;
    StepGate triggerGate;
    StepGate readGate;   // in SendReadCCD: the thread is still Exposing there
    StepGate downloadGate;
    std::function<void()> onInit;
    std::function<void()> onDownload;

private:
    bool Next(std::deque<bool>& queue, bool fallback);

    CallJournal* journal_;
    mutable std::mutex mutex_;
    std::deque<bool> inits_;
    std::deque<bool> arms_;
    std::deque<bool> triggers_;
    std::deque<Download> downloadScript_;
    Download defaultDownload_;
    VexaCore::ImageBufferManager buffers_;
    VexaCore::ImageInfo info_;
    VexaCore::ExposureResult result_;
    VexaCore::EventHandler percentChanged_;
    std::atomic<int> downloads_{0};
};

// Sensor commands that journal every call ("Sensor": "ClearVReg", "EnableAmplifier" {on},
// "ShutdownThreadBasedObjects", "StartManualExposure" {dark}, "ClearCCD" {dark},
// "SendReadCCD", "CleanUpAfterCancel").
class JournalingSensorControl : public VexaCore::IManagableVexaCameraControl
{
public:
    explicit JournalingSensorControl(CallJournal* journal) : journal_(journal) {}

    void ClearVReg() override { journal_->Record("Sensor", "ClearVReg"); }
    void EnableAmplifier(bool on) override { journal_->Record("Sensor", "EnableAmplifier", {on}); }
    void ShutdownThreadBasedObjects() override
    {
        journal_->Record("Sensor", "ShutdownThreadBasedObjects");
    }
    bool StartManualExposure(bool dark) override;
    void ClearCCD(bool dark) override { journal_->Record("Sensor", "ClearCCD", {dark}); }
    bool SendReadCCD(VexaCore::IVexaCameraExposureDetails*, float, bool, bool, bool, bool) override;
    void CleanUpAfterCancel() override { journal_->Record("Sensor", "CleanUpAfterCancel"); }

private:
    CallJournal* journal_;
};

// A shutter that journals CloseShutter and OpenShutter ("Shutter").
class JournalingShutter : public VexaCore::IShutterControl
{
public:
    explicit JournalingShutter(CallJournal* journal) : journal_(journal) {}

    bool CanControlShutter() const override { return true; }
    int OpenShutter() override;
    int CloseShutter() override;
    bool CanSetShutterSpeed() const override { return false; }
    int GetShutterSpeed() const override { return -1; }
    int SetShutterSpeed(int) override { return 5; }

private:
    CallJournal* journal_;
};

// A hot-pixel remover that journals each removal ("HotPixels": "RemoveHotPixels" {width,
// height, first pixel}) and answers the result a test sets.
class JournalingHotPixelRemover : public VexaCore::IHotPixelRemover
{
public:
    explicit JournalingHotPixelRemover(CallJournal* journal) : journal_(journal) {}

    int HotPixelAutoRemoval(bool, VexaCore::IVexaCamera*) override { return 0; }
    int HotPixelAdvancedRemoval(bool, bool, bool, VexaCore::HotPixelSensitivity,
                                VexaCore::IVexaCamera*) override
    {
        return 0;
    }
    int HotPixelAdvancedStartCalculateHotPixels(VexaCore::IVexaCamera*, float) override
    {
        return 0;
    }
    int HotPixelAdvancedCalculationComplete(bool*) override { return 0; }
    int RemoveHotPixels(unsigned short* pixels, int width, int height) override;

    std::atomic<int> result{0};
    // Runs first in each removal, on the exposure thread.
    std::function<void()> onRemove;

private:
    CallJournal* journal_;
};

// A column repair that journals each repair ("Columns": "RepairColumns" {binned width, binned
// height, first pixel}).
class JournalingColumnRepair : public VexaCore::IColumnRepair
{
public:
    explicit JournalingColumnRepair(CallJournal* journal) : journal_(journal) {}

    bool CanFixColumns() override { return true; }
    int FixColumns(bool) override { return 0; }
    int SetColumns(int, unsigned short*) override { return 0; }
    int ClearColumns() override { return 0; }
    void RepairColumns(unsigned short* pixels,
                       VexaCore::IVexaCameraExposureDetails* details) override;
    bool GetFixColumns() override { return true; }
    int NmrColumn() override { return 0; }
    int GetColumns(int*, unsigned short*) override { return 0; }
    const unsigned short* GetColumns() override { return nullptr; }

private:
    CallJournal* journal_;
};

// A post-processor that journals each pass ("Post": "Process" {width, height, fix banding, hi
// res, first pixel}); the pixels it is given are the published ones, so their first value is
// journaled before any stamp.
class JournalingPostProcessor : public VexaCore::IPostProcessor
{
public:
    explicit JournalingPostProcessor(CallJournal* journal) : journal_(journal) {}

    void SetProcessingFlags(int) override {}
    int GetProcessingFlags() override { return 0; }
    void SetPreChargeOffset(int) override {}
    int GetPreChargeOffset() override { return 0; }
    void Process(VexaCore::ImageInfo info, unsigned short* pixels, bool fixBanding,
                 bool hiRes) override;

private:
    CallJournal* journal_;
};

// An overlap control that journals SendToCamera ("Overlap").
class JournalingOverlapControl : public VexaCore::IOverlappedExposureControl
{
public:
    explicit JournalingOverlapControl(CallJournal* journal) : journal_(journal) {}

    void SetNone() override {}
    void SetNormal(float) override {}
    void SetShort(int) override {}
    void SendToCamera() override { journal_->Record("Overlap", "SendToCamera"); }
    float GetShortGap() override { return 0.0f; }
    bool HasOverlappedExposure(bool* out) override;

private:
    CallJournal* journal_;
};

// A FakeWindowMessage whose Fire runs a hook first (on the firing thread).
class HookedWindowMessage : public FakeWindowMessage
{
public:
    explicit HookedWindowMessage(CallJournal* journal) : FakeWindowMessage(journal) {}

    void Fire() override;

    std::function<void()> onFire;
};

}   // namespace VexaTest
