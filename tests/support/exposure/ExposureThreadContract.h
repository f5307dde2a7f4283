#pragma once

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <latch>
#include <mutex>
#include <set>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "exposure/threads/IManageableExposureThread.h"
#include "support/common/EventRecorder.h"
#include "support/exposure/ExposureStateTrail.h"

namespace VexaTest {

// The contract every exposure thread keeps, as a typed suite. A test binary instantiates it for
// its thread with an adapter:
//
//   INSTANTIATE_TYPED_TEST_SUITE_P(Standard, ExposureThreadContract,
//                                  ::testing::Types<StandardThreadAdapter>);
//
// The adapter (default-constructible; one per test) owns the thread and whatever drives it:
//   void Start();                              make the thread and start it
//   VexaCore::IManageableExposureThread* Thread();
//   VexaCore::IVexaCameraExposureDetails* Details();   what the starts hand over
//   float Seconds();                           the length the starts ask for
//   std::vector<VexaCore::ExposureState> HoldableStates();
//                                              the busy states Hold can stop a cycle in
//   void Hold(VexaCore::ExposureState state);  the next cycles stop in state until Release
//   bool WaitUntilHeld(VexaCore::ExposureState state, int timeoutMs);
//                                              a cycle is stopped there now
//   void Release();                            the stopped cycle goes on; nothing is held any more
//   void EndWithImage();  void EndWithFailure();   how the following cycles end (image at first)
//   bool WaitForWorkerEnd(int timeoutMs);      the thread's worker has ended
//   void Destroy();                            delete the thread (its destructor does otherwise)
//
// A hold that the thread cannot leave by itself on a cancel or a shut-down is left after
// Release, which the cases call after each cancel and shut-down. Every wait is bounded by
// ContractTimeoutMs and only ever waits for a condition.
constexpr int ContractTimeoutMs = 10000;

template <class Adapter>
class ExposureThreadContract : public ::testing::Test
{
protected:
    using State = VexaCore::ExposureState;

    void SetUp() override
    {
        adapter.Start();
        ASSERT_NE(adapter.Thread(), nullptr);
    }

    VexaCore::IManageableExposureThread* Thread() { return adapter.Thread(); }
    bool StartOne()
    {
        return Thread()->StartExposure(adapter.Details(), adapter.Seconds(), false, false);
    }
    bool Holdable(State state)
    {
        const std::vector<State> states = adapter.HoldableStates();
        return std::find(states.begin(), states.end(), state) != states.end();
    }
    // The busy states the adapter can hold, Aborting left out.
    std::vector<State> BusyHoldableStates()
    {
        std::vector<State> busy;
        for (State state : adapter.HoldableStates())
            if (state != State::Aborting && state != State::Idle)
                busy.push_back(state);
        return busy;
    }
    // The trail of one cycle: each change once, as the table allows, ending Idle.
    void ExpectOneCycle(const ExposureStateTrail& trail, bool aborted)
    {
        const std::vector<ExposureStateTrail::Step> steps = trail.Steps();
        ASSERT_FALSE(steps.empty());
        EXPECT_EQ(steps.front().state, State::Waiting) << trail.Describe();
        EXPECT_EQ(steps.back().state, State::Idle) << trail.Describe();
        State previous = State::Idle;
        int idle = 0;
        bool sawAborting = false;
        for (const ExposureStateTrail::Step& step : steps) {
            EXPECT_TRUE(ExposureStateTrail::IsAllowed(previous, step.state))
                << ExposureStateTrail::Name(previous) << " -> "
                << ExposureStateTrail::Name(step.state) << " in " << trail.Describe();
            sawAborting = sawAborting || step.state == State::Aborting;
            idle += step.state == State::Idle ? 1 : 0;
            previous = step.state;
        }
        EXPECT_EQ(idle, 1) << trail.Describe();
        EXPECT_EQ(sawAborting, aborted) << trail.Describe();
    }

    Adapter adapter;
};

TYPED_TEST_SUITE_P(ExposureThreadContract);

TYPED_TEST_P(ExposureThreadContract, ANewThreadIsIdleAndNotReady)
{
    EXPECT_EQ(this->Thread()->GetExposureState(), VexaCore::ExposureState::Idle);
    EXPECT_FALSE(this->Thread()->GetIsImageReady());
}

TYPED_TEST_P(ExposureThreadContract, ACycleFiresEachRealChangeOnceAndEndsIdleWithAnImage)
{
    using State = VexaCore::ExposureState;
    ExposureStateTrail trail(this->Thread());
    // Holding Waiting keeps the worker from moving on before Waiting has been read.
    const bool hold = this->Holdable(State::Waiting);
    if (hold)
        this->adapter.Hold(State::Waiting);
    ASSERT_TRUE(this->StartOne());
    if (hold) {
        ASSERT_TRUE(this->adapter.WaitUntilHeld(State::Waiting, ContractTimeoutMs));
        this->adapter.Release();
    }
    ASSERT_TRUE(trail.WaitForIdle(1, ContractTimeoutMs)) << trail.Describe();

    this->ExpectOneCycle(trail, false);
    const auto steps = trail.Steps();
    EXPECT_EQ(steps.front().thread, std::this_thread::get_id()) << "Waiting fires on the caller";
    EXPECT_TRUE(steps.back().imageReady);
    EXPECT_TRUE(this->Thread()->GetIsImageReady());
    EXPECT_EQ(this->Thread()->GetExposureState(), State::Idle);
}

TYPED_TEST_P(ExposureThreadContract, AStartInAHeldStateIsRefusedAndTheCycleGoesOn)
{
    using State = VexaCore::ExposureState;
    for (State held : this->BusyHoldableStates()) {
        SCOPED_TRACE(ExposureStateTrail::Name(held));
        ExposureStateTrail trail(this->Thread());
        this->adapter.Hold(held);
        ASSERT_TRUE(this->StartOne());
        ASSERT_TRUE(this->adapter.WaitUntilHeld(held, ContractTimeoutMs));

        EXPECT_FALSE(this->StartOne());
        EXPECT_EQ(this->Thread()->GetExposureState(), held);

        this->adapter.Release();
        ASSERT_TRUE(trail.WaitForIdle(1, ContractTimeoutMs)) << trail.Describe();
        this->ExpectOneCycle(trail, false);
        EXPECT_TRUE(this->Thread()->GetIsImageReady());
    }
}

TYPED_TEST_P(ExposureThreadContract, ACancelInEachHeldStateReturnsToIdleThroughAborting)
{
    using State = VexaCore::ExposureState;
    for (State held : this->BusyHoldableStates()) {
        SCOPED_TRACE(ExposureStateTrail::Name(held));
        {
            ExposureStateTrail trail(this->Thread());
            this->adapter.Hold(held);
            ASSERT_TRUE(this->StartOne());
            ASSERT_TRUE(this->adapter.WaitUntilHeld(held, ContractTimeoutMs));

            EXPECT_TRUE(this->Thread()->CancelExposure());
            this->adapter.Release();
            ASSERT_TRUE(trail.WaitForIdle(1, ContractTimeoutMs)) << trail.Describe();
            this->ExpectOneCycle(trail, true);
            EXPECT_FALSE(this->Thread()->GetIsImageReady());
        }
        // The next start is taken and ends with its image.
        ExposureStateTrail next(this->Thread());
        ASSERT_TRUE(this->StartOne());
        ASSERT_TRUE(next.WaitForIdle(1, ContractTimeoutMs)) << next.Describe();
        EXPECT_TRUE(this->Thread()->GetIsImageReady());
    }
}

TYPED_TEST_P(ExposureThreadContract, StartsMadeTheMomentTheThreadIsIdleAreNeverLost)
{
    using State = VexaCore::ExposureState;
    constexpr int kChained = 100;
    auto* thread = this->Thread();

    std::mutex mutex;
    std::condition_variable wake;
    int pending = 0;
    int published = 0;
    std::vector<bool> answers;
    std::set<std::thread::id> callers{std::this_thread::get_id()};

    bool abandoned = false;
    std::thread starter([&] {
        for (int i = 0; i < kChained; ++i) {
            {
                std::unique_lock<std::mutex> hold(mutex);
                if (!wake.wait_for(hold, std::chrono::milliseconds(ContractTimeoutMs),
                                   [&] { return pending > 0 || abandoned; }) ||
                    abandoned)
                    return;
                pending--;
            }
            const bool taken = this->StartOne();
            std::lock_guard<std::mutex> hold(mutex);
            answers.push_back(taken);
            wake.notify_all();
        }
    });
    {
        std::lock_guard<std::mutex> hold(mutex);
        callers.insert(starter.get_id());
    }
    // An image published and Idle reported on the thread's side: the next start is made at
    // once, and answered before the thread's own fire returns, so that whatever the thread does
    // after reporting Idle meets a start already taken.
    EventRecorder chain(thread->ExposureStateChanged(), [&] {
        std::unique_lock<std::mutex> hold(mutex);
        if (callers.count(std::this_thread::get_id()) != 0)
            return;
        if (thread->GetExposureState() != State::Idle || !thread->GetIsImageReady())
            return;
        const int number = ++published;
        wake.notify_all();
        if (number > kChained)
            return;
        pending++;
        wake.wait_for(hold, std::chrono::milliseconds(ContractTimeoutMs),
                      [&] { return abandoned || static_cast<int>(answers.size()) >= number; });
    });

    const bool first = this->StartOne();
    EXPECT_TRUE(first);
    bool allPublished = false;
    {
        std::unique_lock<std::mutex> hold(mutex);
        if (first)
            allPublished = wake.wait_for(hold, std::chrono::milliseconds(ContractTimeoutMs),
                                         [&] { return published >= kChained + 1; });
        abandoned = !allPublished;
    }
    wake.notify_all();
    starter.join();
    EXPECT_TRUE(allPublished) << "published " << published << " of " << kChained + 1;
    ASSERT_EQ(answers.size(), static_cast<size_t>(kChained));
    EXPECT_EQ(std::count(answers.begin(), answers.end(), true), kChained);
}

TYPED_TEST_P(ExposureThreadContract, AFailedCycleEndsIdle)
{
    ExposureStateTrail trail(this->Thread());
    this->adapter.EndWithFailure();
    ASSERT_TRUE(this->StartOne());
    ASSERT_TRUE(trail.WaitForIdle(1, ContractTimeoutMs)) << trail.Describe();
    EXPECT_EQ(this->Thread()->GetExposureState(), VexaCore::ExposureState::Idle);
    EXPECT_FALSE(this->Thread()->GetIsImageReady());

    ExposureStateTrail next(this->Thread());
    this->adapter.EndWithImage();
    ASSERT_TRUE(this->StartOne());
    ASSERT_TRUE(next.WaitForIdle(1, ContractTimeoutMs)) << next.Describe();
    EXPECT_TRUE(this->Thread()->GetIsImageReady());
}

TYPED_TEST_P(ExposureThreadContract, ShutdownWithWaitFromAHeldStateEndsTheWorker)
{
    const auto busy = this->BusyHoldableStates();
    ASSERT_FALSE(busy.empty()) << "the adapter holds no busy state";
    this->adapter.Hold(busy.back());
    ASSERT_TRUE(this->StartOne());
    ASSERT_TRUE(this->adapter.WaitUntilHeld(busy.back(), ContractTimeoutMs));

    // Released while the shut-down runs: a hold the thread cannot leave on its own does not
    // keep the worker alive, and one it can leave does not matter.
    std::latch shuttingDown(1);
    std::thread releaser([&] {
        shuttingDown.wait();
        this->adapter.Release();
    });
    shuttingDown.count_down();
    this->Thread()->Shutdown(true);
    releaser.join();
    EXPECT_TRUE(this->adapter.WaitForWorkerEnd(ContractTimeoutMs));
    this->adapter.Destroy();
}

TYPED_TEST_P(ExposureThreadContract, ShutdownThenWaitForShutdownFromAHeldStateEndsTheWorker)
{
    const auto busy = this->BusyHoldableStates();
    ASSERT_FALSE(busy.empty()) << "the adapter holds no busy state";
    this->adapter.Hold(busy.front());
    ASSERT_TRUE(this->StartOne());
    ASSERT_TRUE(this->adapter.WaitUntilHeld(busy.front(), ContractTimeoutMs));

    this->Thread()->Shutdown(false);
    this->adapter.Release();
    this->Thread()->WaitForShutdown();
    EXPECT_TRUE(this->adapter.WaitForWorkerEnd(ContractTimeoutMs));
    this->adapter.Destroy();
}

TYPED_TEST_P(ExposureThreadContract, APollingReaderSeesOnlyTheSixStates)
{
    constexpr int kCycles = 20;
    auto* thread = this->Thread();
    std::atomic<bool> done{false};
    std::atomic<int> strange{0};
    std::latch polling(1);
    std::thread reader([&] {
        bool first = true;
        while (!done.load()) {
            const auto state = static_cast<int>(thread->GetExposureState());
            if (state < 0 || state > 5)
                strange++;
            if (first)
                polling.count_down();
            first = false;
        }
    });
    polling.wait();
    for (int i = 0; i < kCycles; ++i) {
        ExposureStateTrail trail(thread);
        const bool taken = this->StartOne();
        EXPECT_TRUE(taken);
        if (i % 4 == 3)
            thread->CancelExposure();
        const bool ended = taken && trail.WaitForIdle(1, ContractTimeoutMs);
        EXPECT_TRUE(ended) << trail.Describe();
        if (!ended)
            break;
    }
    done = true;
    reader.join();
    EXPECT_EQ(strange.load(), 0);
}

REGISTER_TYPED_TEST_SUITE_P(ExposureThreadContract, ANewThreadIsIdleAndNotReady,
                            ACycleFiresEachRealChangeOnceAndEndsIdleWithAnImage,
                            AStartInAHeldStateIsRefusedAndTheCycleGoesOn,
                            ACancelInEachHeldStateReturnsToIdleThroughAborting,
                            StartsMadeTheMomentTheThreadIsIdleAreNeverLost, AFailedCycleEndsIdle,
                            ShutdownWithWaitFromAHeldStateEndsTheWorker,
                            ShutdownThenWaitForShutdownFromAHeldStateEndsTheWorker,
                            APollingReaderSeesOnlyTheSixStates);

}   // namespace VexaTest
