#pragma once

#include <memory>
#include <vector>

#include "support/common/Eventually.h"
#include "support/exposure/ExposureThreadRig.h"

namespace VexaTest {

// Runs the exposure-thread contract (ExposureThreadContract.h) on the standard thread over an
// ExposureThreadRig: camera-timed exposures of 10 ms on a camera that can abort before its
// download. Waiting is held in the init task, Exposing in the read request (the thread enters
// Downloading only after it), Downloading in the download, which leaves its hold on an abort.
class ExposureThreadStandardAdapter
{
public:
    using State = VexaCore::ExposureState;

    void Start()
    {
        rig_ = std::make_unique<ExposureThreadRig>();
        rig_->MakeAndStart();
    }
    VexaCore::IManageableExposureThread* Thread() { return &rig_->Thread(); }
    VexaCore::IVexaCameraExposureDetails* Details() { return &rig_->Settings(); }
    float Seconds() { return 0.01f; }
    std::vector<State> HoldableStates()
    {
        return {State::Waiting, State::Exposing, State::Downloading};
    }
    void Hold(State state) { Gate(state).Hold(); }
    bool WaitUntilHeld(State state, int timeoutMs) { return Gate(state).WaitUntilHeld(timeoutMs); }
    void Release()
    {
        for (State state : HoldableStates())
            Gate(state).Release();
    }
    void EndWithImage() { rig_->control.SetDefaultDownload({true, false, false, false}); }
    void EndWithFailure() { rig_->control.SetDefaultDownload({false, false, false, false}); }
    bool WaitForWorkerEnd(int timeoutMs)
    {
        return Eventually([this] { return rig_->Thread().HasStopped(); }, timeoutMs);
    }
    void Destroy() { rig_.reset(); }

private:
    StepGate& Gate(State state)
    {
        switch (state) {
            case State::Waiting:
                return rig_->control.initGate;
            case State::Exposing:
                return rig_->control.readGate;
            default:
                return rig_->control.downloadGate;
        }
    }

    std::unique_ptr<ExposureThreadRig> rig_;
};

}   // namespace VexaTest
