#pragma once

#include <atomic>

#include "VexaExport.h"
#include "core/threading/VexaLock.h"
#include "exposure/overlap/IOverlappedExposureControl.h"
#include "exposure/overlap/OverlappedExposureMode.h"

namespace VexaCore {

class ICameraIO;

// The pending mode and its values, shared by the camera families: a setter marks a change
// (SetNone always; SetNormal and SetShort only when mode or value differ); SendToCamera runs
// the family's DoSendToCamera with the pending mode once per change; GetShortGap asks the
// family for the gap and leaves a pending change pending.
//
// Locks: the control's own lock guards the mode, the values and the changed flag, and is never
// held while the camera I/O lock is taken: SendToCamera and GetShortGap copy what they need
// (SendToCamera also clears the flag) under it, release it, and only then run the exchange
// through the I/O lock with the copies. So a thread that holds the I/O lock (the exposure
// thread's init task) and reaches the control never waits for a thread that holds the control's
// lock and waits for the I/O lock. A change made while an exchange runs is sent at the next
// exposure. Borrows the camera's I/O lock, which outlives the control.
class VEXA_API OverlappedExposureControlBase : public IOverlappedExposureControl
{
public:
    explicit OverlappedExposureControlBase(ICameraIO* io);
    OverlappedExposureControlBase(const OverlappedExposureControlBase&) = delete;
    OverlappedExposureControlBase& operator=(const OverlappedExposureControlBase&) = delete;

    void SetNone() override;
    void SetNormal(float ms) override;
    void SetShort(int lines) override;
    void SendToCamera() override;
    // 0.0 when the exchange threw.
    float GetShortGap() override;
    bool HasOverlappedExposure(bool* out) override;

    // What is pending (for tests).
    OverlappedExposureMode Mode() const;
    bool IsChanged() const { return changed_.load(); }

protected:
    // The exchanges, run under the camera I/O lock.
    virtual void DoSendToCamera(OverlappedExposureMode mode, float ms, int lines) = 0;
    virtual float DoGetShortGap(OverlappedExposureMode mode) = 0;
    virtual bool DoHasOverlappedExposure(bool* out) = 0;

private:
    OverlappedExposureMode mode_ = OverlappedExposureMode::None;
    float normalMs_ = 0.0f;
    int shortLines_ = 0;
    mutable VexaLock lock_;
    std::atomic<bool> changed_{false};
    ICameraIO* io_;
};

}   // namespace VexaCore
