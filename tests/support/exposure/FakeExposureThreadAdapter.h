/*
 * Lets the contract tests drive the fake through its own gates and script. Start builds a fresh
 * thread, and the calls that hold, release or script it need Start to have run; details_ belongs
 * to the adapter and stays the same object across restarts.
 */
#pragma once

#include <memory>
#include <vector>

#include "exposure/records/VexaCameraExposureDetails.h"
#include "support/exposure/FakeExposureThread.h"

namespace VexaTest {

// Runs the exposure-thread contract on FakeExposureThread; also the model of an adapter for
// the real threads (see ExposureThreadContract.h).
class FakeExposureThreadAdapter
{
public:
    void Start()
    {
        thread_ = std::make_unique<FakeExposureThread>();
        thread_->Start();
    }
    VexaCore::IManageableExposureThread* Thread() { return thread_.get(); }
    VexaCore::IVexaCameraExposureDetails* Details() { return &details_; }
    // Adds no real wait: the fake just sets its end stamp 10 ms after the start, and the gates
    // decide how long a state lasts.
    float Seconds() { return 0.01f; }
    std::vector<VexaCore::ExposureState> HoldableStates()
    {
        using State = VexaCore::ExposureState;
        return {State::Waiting, State::Exposing, State::Downloading, State::Aborting};
    }
    void Hold(VexaCore::ExposureState state) { thread_->Hold(state); }
    bool WaitUntilHeld(VexaCore::ExposureState state, int timeoutMs)
    {
        return thread_->WaitUntilHeld(state, timeoutMs);
    }
    void Release() { thread_->ReleaseAll(); }
    void EndWithImage() { thread_->SetCycleEnd(FakeCycleEnd::Publish); }
    void EndWithFailure() { thread_->SetCycleEnd(FakeCycleEnd::Fail); }
    bool WaitForWorkerEnd(int timeoutMs) { return thread_->WaitUntilEnded(timeoutMs); }
    // Joins the worker; Thread answers null afterwards until the next Start.
    void Destroy() { thread_.reset(); }

private:
    VexaCore::VexaCameraExposureDetails details_{0, 0, 100, 80, 1, 1};
    std::unique_ptr<FakeExposureThread> thread_;
};

}   // namespace VexaTest
