#pragma once

#include <atomic>

#include "VexaExport.h"
#include "core/events/EventHandler.h"
#include "core/threading/VexaLock.h"
#include "core/threading/VexaWorker.h"
#include "core/time/VexaTime.h"
#include "exposure/buffers/ImageBufferManager.h"
#include "exposure/records/ImageInfo.h"
#include "exposure/records/VexaCameraExposureDetails.h"
#include "exposure/threads/ExposureStateCell.h"

namespace VexaCore {

class IImageBuffer;
class IImageInfo;
class IVexaCameraExposureDetails;

// What an exposure thread of its own (the relay threads, the exported FlyCapture thread)
// shares with its callers: the state, the ready and failed flags, the snapshot of the started
// exposure, its stamps and length, the double buffer with one image record per buffer, and the
// four events.
//
// Callers change the state only from Idle (Start) and to Aborting (Cancel), both under the
// start lock; the worker enters its busy states by compare-and-exchange (EnterState) so that a
// cancel is never overwritten. Start publishes Waiting last, with release, so a worker that
// sees Waiting sees the snapshot and the length. The back record and buffer are filled
// together and Publish flips both, so a published pair stays intact until the image after
// next is filled.
//
// Owns its buffers and records; the worker given to Start and Cancel is borrowed (it is only
// signalled). Readers may call from any thread.
class VEXA_API RelayExposureState
{
public:
    explicit RelayExposureState(bool useMapping);
    RelayExposureState(const RelayExposureState&) = delete;
    RelayExposureState& operator=(const RelayExposureState&) = delete;

    // --- Readers
    ExposureState GetState() const { return state_.Get(); }
    bool IsState(ExposureState state) const { return state_.Is(state); }
    bool IsReady() const { return imageReady_.load(std::memory_order_acquire); }
    bool HasFailed() const { return imageFailed_.load(std::memory_order_acquire); }
    const IImageInfo* PublishedInfo() const
    {
        return publishedInfo_.load(std::memory_order_acquire);
    }
    const IImageBuffer* PublishedBuffer() const
    {
        return publishedBuffer_.load(std::memory_order_acquire);
    }
    float LastLength() const { return lastExposureLength_.load(); }
    const IVexaTime* StartTime() const { return &startTime_; }
    const IVexaTime* EndTime() const { return &endTime_; }
    EventHandler* ImageReadyChanged() { return &imageReadyChanged_; }
    EventHandler* StateChanged() { return state_.Changed(); }
    EventHandler* DownloadPercentChanged() { return &downloadPercentChanged_; }
    EventHandler* StartTimeChanged() { return &startTimeChanged_; }

    // --- Callers
    // Refused (false, nothing changed) unless Idle; else snapshot, flags cleared, stamps and
    // length, then ImageReadyChanged (when it was ready), Waiting and the start-time event, and
    // the worker signalled.
    bool Start(IVexaCameraExposureDetails* details, float seconds, VexaWorker& worker);
    // Idle: true, nothing done. Else Aborting (fired once), the worker signalled, true.
    bool Cancel(VexaWorker& worker);

    // --- The worker
    void SetState(ExposureState state) { state_.Set(state); }
    // state = to only when it is from; fires on success.
    bool EnterState(ExposureState from, ExposureState to) { return state_.Enter(from, to); }
    const VexaCameraExposureDetails& Snapshot() const { return snapshot_; }
    // The record of the image being filled.
    ImageInfo& Back() { return records_[back_]; }
    // The back buffer's block of bytes, or null.
    unsigned char* CreateBytes(int bytes) { return buffers_.CreateBytes(bytes); }
    // Switches the buffers and publishes the back record with them.
    void Publish();
    // Sets the ready flag, firing ImageReadyChanged on a change when fire is true.
    void SetReady(bool fire);
    void SetFailed() { imageFailed_.store(true, std::memory_order_release); }

private:
    ExposureStateCell state_;
    std::atomic<bool> imageReady_{false};
    std::atomic<bool> imageFailed_{false};

    ImageInfo records_[2];
    int back_ = 1;
    ImageBufferManager buffers_;
    std::atomic<const IImageInfo*> publishedInfo_;
    std::atomic<const IImageBuffer*> publishedBuffer_;

    std::atomic<float> lastExposureLength_{0.0f};
    VexaTime startTime_;
    VexaTime endTime_;
    VexaCameraExposureDetails snapshot_;
    VexaLock startLock_;

    EventHandler imageReadyChanged_;
    EventHandler downloadPercentChanged_;
    EventHandler startTimeChanged_;
};

}   // namespace VexaCore
