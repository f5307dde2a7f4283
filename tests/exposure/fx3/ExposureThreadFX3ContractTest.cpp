#include "support/exposure/ExposureThreadContract.h"

#include <memory>
#include <vector>

#include "support/exposure/Fx3ThreadRig.h"

namespace VexaTest {

namespace {

// The contract on the FX3 thread over the fake device: Waiting is held at the start of the
// cycle (its log line), Exposing in the exposure wait, Downloading at the download's start.
class Fx3ThreadAdapter
{
public:
    using State = VexaCore::ExposureState;

    void Start()
    {
        rig_ = std::make_unique<Fx3ThreadRig>();
        EndWithImage();
        rig_->Start();
    }
    VexaCore::IManageableExposureThread* Thread() { return rig_->thread.get(); }
    VexaCore::IVexaCameraExposureDetails* Details() { return &rig_->details; }
    float Seconds() { return 0.01f; }
    // Exposing first: a shut-down ends its wait, so the contract's bounded shut-downs return
    // at once.
    std::vector<State> HoldableStates()
    {
        return {State::Exposing, State::Waiting, State::Downloading};
    }
    void Hold(State state)
    {
        if (state == State::Exposing)
            rig_->wait.Hold(true);
        else
            rig_->log.Hold(state == State::Waiting ? "ET_ThreadMain 5" : "NO OB Correction!");
    }
    bool WaitUntilHeld(State state, int timeoutMs)
    {
        if (state == State::Exposing)
            return rig_->wait.WaitUntilWaiting(timeoutMs);
        return rig_->log.WaitUntilHeld(timeoutMs);
    }
    void Release()
    {
        rig_->log.Release();
        rig_->wait.Hold(false);
    }
    void EndWithImage() { rig_->SetCountingFrame(12 * 10); }
    void EndWithFailure() { rig_->device.SetFrame({}); }
    bool WaitForWorkerEnd(int) { return rig_->WaitForBodiesEnded(2); }
    void Destroy() { rig_->thread.reset(); }

private:
    std::unique_ptr<Fx3ThreadRig> rig_;
};

}   // namespace

INSTANTIATE_TYPED_TEST_SUITE_P(FX3, ExposureThreadContract, ::testing::Types<Fx3ThreadAdapter>);

}   // namespace VexaTest
