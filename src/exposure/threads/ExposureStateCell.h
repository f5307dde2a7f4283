#pragma once

#include <atomic>

#include "VexaExport.h"
#include "core/events/EventHandler.h"
#include "exposure/threads/ExposureState.h"

namespace VexaCore {

// The state of an exposure thread whose callers change it only from Idle (a start) and to
// Aborting (a cancel), both under the thread's start lock, while its worker enters its busy
// states by compare-and-exchange from the state it expects, so that a cancel is never
// overwritten. Owns the state's change event, which fires on the thread that makes the change.
// Any thread may read and change it.
class VEXA_API ExposureStateCell
{
public:
    ExposureState Get() const { return static_cast<ExposureState>(state_.load()); }
    bool Is(ExposureState state) const { return state_.load() == static_cast<int>(state); }
    // Fires on a change.
    void Set(ExposureState state);
    // state = to only when it is from; fires on success.
    bool Enter(ExposureState from, ExposureState to);
    // A cancel: false (nothing done) when Idle; else Aborting, from whatever state the worker
    // left and never over an Idle it reached meanwhile, firing once, and true.
    bool Abort();

    EventHandler* Changed() { return &changed_; }

private:
    std::atomic<int> state_{static_cast<int>(ExposureState::Idle)};
    EventHandler changed_;
};

}   // namespace VexaCore
