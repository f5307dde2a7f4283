#pragma once

#include <condition_variable>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "exposure/threads/IExposureInfo.h"
#include "support/common/EventRecorder.h"

namespace VexaTest {

// The states an exposure thread reports, as a subscriber of its ExposureStateChanged sees them:
// for each fire, the state read inside the fire, the firing thread and whether an image was
// ready. Subscribed for its own lifetime.
class ExposureStateTrail
{
public:
    struct Step
    {
        VexaCore::ExposureState state;
        std::thread::id thread;
        bool imageReady;
    };

    explicit ExposureStateTrail(VexaCore::IExposureInfo* info);

    std::vector<Step> Steps() const;
    std::vector<VexaCore::ExposureState> States() const;
    // Waits until at least n fires reported Idle; false after timeoutMs without.
    bool WaitForIdle(int n, int timeoutMs) const;
    // "Idle Waiting Exposing ..." for failure messages.
    std::string Describe() const;

    static const char* Name(VexaCore::ExposureState state);
    // Whether the contract lets a thread go from one state to the next.
    static bool IsAllowed(VexaCore::ExposureState from, VexaCore::ExposureState to);

private:
    void OnChange();

    VexaCore::IExposureInfo* info_;
    mutable std::mutex mutex_;
    mutable std::condition_variable changed_;
    std::vector<Step> steps_;
    // Last, so that it unsubscribes before the steps go.
    EventRecorder recorder_;
};

}   // namespace VexaTest
