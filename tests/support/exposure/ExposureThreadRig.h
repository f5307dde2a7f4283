#pragma once

#include <atomic>
#include <functional>
#include <memory>
#include <vector>

#include "exposure/threads/ExposureThreadStandard.h"
#include "support/camera/FakeVexaCamera.h"
#include "support/common/CallJournal.h"
#include "support/common/FakeCameraIO.h"
#include "support/exposure/ExposureThreadDoubles.h"

namespace VexaTest {

// The standard exposure thread with its host-timed waits opened for tests: each wait is
// journaled ("Thread": "Wait" {ms}, ioHeld telling whether the I/O lock was held) and answered
// at once as a time-out, unless the test holds waits; a held wait blocks on the thread's real
// trigger, so a cancel or a shut-down ends it. Joins its worker in its own destructor, before
// its members go.
class TestableExposureThread : public VexaCore::ExposureThreadStandard
{
public:
    template <class... Args>
    explicit TestableExposureThread(CallJournal* journal, Args... args)
        : ExposureThreadStandard(args...), journal_(journal)
    {}
    ~TestableExposureThread() override;

    // Waits longer than 0 ms block on the trigger until it is signalled.
    std::atomic<bool> holdWaits{false};
    // Runs in each wait after it was journaled, on the worker (set it before Start).
    std::function<void(int ms)> onWait;

    using ExposureThreadStandard::HasStopped;
    using ExposureThreadStandard::ImageLock;
    using ExposureThreadStandard::StartLock;
    using ExposureThreadStandard::WorkerLabel;

protected:
    bool WaitOnTrigger(int ms) override;

private:
    CallJournal* journal_;
};

// One standard exposure thread over fakes: a FakeCameraIO bound to the journal, a
// FakeVexaCamera (own journal) with its real details and settings and the journaling parts in
// its slots, the journaling sensor control, the scripted exposure control and a hooked window
// message given to the thread. The details start as a 64 x 48 sensor that can abort before its
// download, camera-timed below 2.4 s; the settings cover the whole sensor at bin 1. Change
// them, then Make (and Start) the thread.
class ExposureThreadRig
{
public:
    ExposureThreadRig();
    ~ExposureThreadRig();
    ExposureThreadRig(const ExposureThreadRig&) = delete;
    ExposureThreadRig& operator=(const ExposureThreadRig&) = delete;

    // Builds the thread (not started) and answers it.
    TestableExposureThread& Make();
    // Make, then Start.
    TestableExposureThread& MakeAndStart();
    TestableExposureThread& Thread() { return *thread_; }
    void Destroy() { thread_.reset(); }

    // A start with the camera's live settings.
    bool StartExposure(float seconds, bool awaitingTrigger = false, bool overlapped = false);

    VexaCore::VexaCameraDetails& Details() { return camera.Details(); }
    VexaCore::ExposureSettings& Settings() { return camera.Settings(); }

    FakeCameraIO io;
    CallJournal journal;
    FakeVexaCamera camera;
    JournalingSensorControl sensor;
    JournalingShutter shutter;
    JournalingHotPixelRemover hotPixels;
    JournalingColumnRepair columns;
    JournalingPostProcessor post;
    JournalingOverlapControl overlap;
    ScriptedExposureControl control;
    HookedWindowMessage message;

private:
    std::unique_ptr<TestableExposureThread> thread_;
};

}   // namespace VexaTest
