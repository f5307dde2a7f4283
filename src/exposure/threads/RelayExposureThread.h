#pragma once

#include <memory>

#include "VexaExport.h"
#include "core/events/IDisposable.h"
#include "core/threading/VexaWorker.h"
#include "exposure/threads/IManageableExposureThread.h"
#include "exposure/threads/IRelayCamera.h"
#include "exposure/threads/RelayExposureState.h"

namespace VexaCore {

// The exposure thread of a camera that exposes by itself behind a wrapper (the legacy library,
// the remote service): one exposure at a time is relayed to the foreign camera (binning,
// subframe, preview, start), polled every millisecond until its image is ready, and copied
// into a double buffer. ExposureThreadUSB1 and ExposureThreadSkylo are this thread over their
// wrapper's adapter.
//
// The worker ("ExposureThread <low 32 bits of the handle>", 50 shut-down rounds) is started by
// the constructor; Start does nothing.
//
// States: a start moves Idle to Waiting; the thread enters Exposing (foreign start sent) and
// Downloading (the foreign camera reports 4) by compare-and-exchange from the state it
// expects, so a cancel's Aborting is never overwritten; a cycle ends Idle on every exit but the
// thread's end, and the state is never reset at the top of the loop, so a start taken the
// moment a cycle reported Idle is the next cycle. A cancel aborts the foreign exposure and
// waits for the foreign camera to report idle, at most AbortConfirmLimitMs (steady clock), or
// until the thread is told to end. A relay exposure itself never times out.
//
// A cycle fails (image-failed set, nothing published, Idle) when the foreign start answers
// non-zero, the foreign image's geometry is empty or larger than 2 GiB, the back buffer cannot
// be had, or the image bytes cannot be copied whole. GetImageFailed answers that until the next
// accepted start.
//
// Publication: the image record and its buffer are filled together on the back side and
// published together by Switch, so a host never reads one image's geometry over another's
// pixels; a published pair stays intact until the image after next is filled.
//
// Ownership: owns its adapter, snapshot, records, buffers and worker; the adapter borrows the
// wrapper, which must outlive the thread. The destructor calls StopAndJoin before anything
// the worker uses goes. Locks: the start lock (StartExposure, CancelExposure); the wrapper
// serialises its own traffic. Events fire on the thread that makes the change: a start's
// ImageReadyChanged, Waiting and ExposureStartTimeInfoChanged on the caller's thread, the rest
// on the worker. The exposure-ready window message is never fired by this thread.
class VEXA_API RelayExposureThread : public IManageableExposureThread, public IDisposable
{
public:
    static constexpr int ShutdownRounds = 50;
    static constexpr int DefaultAbortConfirmLimitMs = 10000;

    // How long a cancel waits for the foreign camera to report idle (process-wide).
    static void SetAbortConfirmLimitMs(int ms);
    static int AbortConfirmLimitMs();

    ~RelayExposureThread() override;
    RelayExposureThread(const RelayExposureThread&) = delete;
    RelayExposureThread& operator=(const RelayExposureThread&) = delete;

    // --- IExposureInfo
    ExposureState GetExposureState() override { return exposure_.GetState(); }
    bool GetIsImageReady() override { return exposure_.IsReady(); }
    bool GetImageFailed() override { return exposure_.HasFailed(); }
    int GetImageDownloadPercent() override { return 0; }
    const IImageInfo* GetImageInfo() override { return exposure_.PublishedInfo(); }
    const IImageBuffer* GetImageBuffer() override { return exposure_.PublishedBuffer(); }
    float GetLastExposureLength() override { return exposure_.LastLength(); }
    const IVexaTime* GetExposureStartTime() override { return exposure_.StartTime(); }
    const IVexaTime* GetExposureEndTime() override { return exposure_.EndTime(); }
    IEventHandler* ImageReadyChanged() override { return exposure_.ImageReadyChanged(); }
    IEventHandler* ExposureStateChanged() override { return exposure_.StateChanged(); }
    IEventHandler* DownloadPercentChanged() override { return exposure_.DownloadPercentChanged(); }
    IEventHandler* ExposureStartTimeInfoChanged() override { return exposure_.StartTimeChanged(); }

    // --- IExposureThread (StartExposure is each wrapper's own)
    bool CancelExposure() override;
    void SetPriority(int) override {}
    bool IsPerforming() override { return false; }
    IWindowMessage* GetWindowMessage() override;

    // --- IManageableExposureThread
    void Start() override {}
    void Shutdown(bool wait) override;
    // Polls for the thread's end, 50 x 100 ms at most.
    void WaitForShutdown() override;

    // Clears the run flag, wakes the worker and waits for it beyond any bound; idempotent.
    void StopAndJoin();

    // (for tests) Whether no worker thread runs.
    bool HasStopped() const { return worker_.HasStopped(); }

protected:
    RelayExposureThread(std::unique_ptr<IRelayCamera> camera, bool useMapping);

    // The start: refused (false, nothing changed) unless Idle.
    bool StartRelay(IVexaCameraExposureDetails* details, float seconds);

private:
    enum class CycleEnd
    {
        Published,
        Failed,
        Aborted,
        ThreadEnds,
    };

    void ThreadMain();
    CycleEnd RunCycle();
    // The poll until the image is ready, a cancel or the thread's end.
    CycleEnd PollUntilReady();
    // After AbortExposure: false when the thread is to end.
    bool WaitForAbortConfirmed();
    CycleEnd CopyAndPublish();
    CycleEnd Fail(const char* reason);

    std::unique_ptr<IRelayCamera> camera_;
    RelayExposureState exposure_;

    // Last: destroyed first, so its thread never outlives what it uses.
    VexaWorker worker_;
};

}   // namespace VexaCore
