// Callers on several threads, the keep-alive thread, Shutdown and destruction: one exchange at
// a time on the connection, each caller its own answers, waits that end when the wrapper stops,
// and a keep-alive thread that never outlives the wrapper.
#include "remote/wrapper/SkyloWrapper.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <barrier>
#include <chrono>
#include <functional>
#include <future>
#include <memory>
#include <string>
#include <thread>
#include <type_traits>
#include <vector>

#include "support/net/NetTestHelpers.h"
#include "support/remote/MockSkyloWrapper.h"
#include "support/remote/SkyloWrapperFixture.h"
#include "support/remote/SkyloWrapperTestAccess.h"

using VexaCore::ISkyloWrapper;
using VexaCore::SkyloWrapper;
using VexaCore::SkyloWrapperTestAccess;
using VexaSim::SimRemoteAction;
using VexaSim::SimRemoteDevice;
using VexaSim::SimRemoteService;
using VexaTest::KeepAliveProbe;
using VexaTest::ReturnsWithin;

static_assert(!std::is_destructible_v<ISkyloWrapper>, "nobody deletes through the interface");
static_assert(std::is_final_v<SkyloWrapper> && std::is_destructible_v<SkyloWrapper>);
static_assert(std::is_destructible_v<testing::NiceMock<VexaTest::MockSkyloWrapper>>);

namespace {

constexpr int Watchdog = 5000;
constexpr int Threads = 4;
constexpr int CallsPerThread = 200;

class SkyloWrapperThreadsTest : public VexaTest::SkyloWrapperFixture
{
protected:
    void SetUp() override
    {
        SkyloWrapperFixture::SetUp();
        for (int i = 0; i < Threads; ++i) {
            SimRemoteDevice device;
            device.name = "camera " + std::to_string(i);
            Cameras().SetDevice(i, device);
        }
        StartService();
    }

    // 200 calls of a mix of operations on camera `index`, each checked against what this
    // thread alone set or what belongs to its camera; answers the number of wrong answers.
    static int MixedCalls(SkyloWrapper& wrapper, int index, const std::function<void()>& midway)
    {
        int wrong = 0;
        void* camera = wrapper.Connect(index);
        wrong += camera == nullptr;
        char name[ISkyloWrapper::TextCapacity];
        for (int i = 1; i < CallsPerThread / 5; ++i) {
            if (i == CallsPerThread / 10)
                midway();
            // Keeps the keep-alive trying among the calls.
            SkyloWrapperTestAccess::WakeKeepAlive(wrapper);
            const int value = index * 100000 + i;
            wrong += wrapper.SetShutterSpeed(camera, value) != 0;
            int speed = 0;
            wrong += wrapper.GetShutterSpeed(camera, &speed) != 0 || speed != value;
            int flags = 0, serial = 0;
            wrong += wrapper.CameraSerial(camera, &flags, &serial) != 0 || serial != 1000 + index;
            wrong += !wrapper.DeviceName(index, name) ||
                std::string(name) != "camera " + std::to_string(index);
            wrong += wrapper.CameraState(camera) != 0;
        }
        return wrong;
    }

    // Every request after the first arrived after the reply to the one before it went out: the
    // replies leave late (see the Delay script), so an early request would show.
    void ExpectOneExchangeAtATime()
    {
        // Replies first: a keep-alive pass may still be under way, so the requests may run ahead
        // by the ones in flight.
        const auto replies = Service().Replies();
        const auto requests = Service().Requests();
        ASSERT_GE(requests.size(), replies.size());
        ASSERT_LE(requests.size(), replies.size() + 1);
        for (size_t i = 1; i < requests.size(); ++i) {
            ASSERT_EQ(replies[i - 1].methodId, requests[i - 1].methodId);
            ASSERT_GE(requests[i].arrival, replies[i - 1].sent)
                << "request " << i << " (" << requests[i].methodId << ") before the reply to "
                << requests[i - 1].methodId;
        }
    }

    void RunCallers(SkyloWrapper& wrapper, bool raceSetConnection)
    {
        // Every reply leaves at least a millisecond after its request arrived.
        Service().Script(SimRemoteService::AnyMethod, SimRemoteAction::Delay(1), -1);
        std::atomic<bool> done{false};
        std::thread reconnect([&] {
            while (raceSetConnection && !done.load())
                wrapper.SetConnection("127.0.0.1", Port());
        });
        // Halfway, every caller waits until the keep-alive has run a whole pass among them: a
        // lock is not fair, and four busy callers may otherwise leave it none.
        KeepAliveProbe probe(wrapper);
        bool polled = false;
        std::barrier halfway(Threads, [&]() noexcept {
            // A pass has run to its end once the one after it has started.
            const int passes = probe.Passes();
            SkyloWrapperTestAccess::WakeKeepAlive(wrapper);
            polled = probe.WaitForPasses(passes + 1, Watchdog);
            SkyloWrapperTestAccess::WakeKeepAlive(wrapper);
            polled = polled && probe.WaitForPasses(passes + 2, Watchdog);
        });
        std::vector<std::future<int>> callers;
        for (int i = 0; i < Threads; ++i)
            callers.push_back(std::async(std::launch::async, [&, i] {
                return MixedCalls(wrapper, i, [&] { halfway.arrive_and_wait(); });
            }));
        for (int i = 0; i < Threads; ++i)
            EXPECT_EQ(callers[static_cast<size_t>(i)].get(), 0) << "caller " << i;
        done.store(true);
        reconnect.join();
        probe.Detach();
        EXPECT_TRUE(polled);
        Service().ClearScripts();
        const auto requests = Service().Requests();
        EXPECT_GT(std::count_if(requests.begin(), requests.end(),
                                [](const auto& r) { return r.methodId == 214; }),
                  0)
            << "the keep-alive polled meanwhile";
        ExpectOneExchangeAtATime();
        EXPECT_EQ(Service().ConnectionsAccepted(), 1);
    }
};

TEST_F(SkyloWrapperThreadsTest, FourCallersAndTheKeepAliveGetTheirOwnAnswersOneExchangeAtATime)
{
    RunCallers(ConnectedWrapper(), false);
}

TEST_F(SkyloWrapperThreadsTest, SetConnectionToTheSameServiceRacingTheCallersChangesNothing)
{
    RunCallers(ConnectedWrapper(), true);
}

TEST_F(SkyloWrapperThreadsTest, ShutdownEndsAWaitWithoutLimitAndStopsTheKeepAlive)
{
    SkyloWrapper& wrapper = ConnectedWrapper();
    wrapper.SetReplyTimeoutMS(0);
    void* camera = wrapper.Connect(0);
    Service().Script(506, SimRemoteAction::NoReply());
    const size_t before = Sent().size();
    auto call = std::async(std::launch::async, [&] { return wrapper.CameraState(camera); });
    ASSERT_TRUE(WaitForSent(before + 1, Watchdog));

    ReturnsWithin(Watchdog, "Shutdown(true)", [&] { wrapper.Shutdown(true); });
    ASSERT_EQ(call.wait_for(std::chrono::milliseconds(Watchdog)), std::future_status::ready);
    EXPECT_EQ(call.get(), 7);
    EXPECT_TRUE(SkyloWrapperTestAccess::KeepAliveStopped(wrapper));
    EXPECT_FALSE(SkyloWrapperTestAccess::Client(wrapper).IsConnected());

    // Later operations may connect again.
    SkyloWrapperTestAccess::MoveThrottleBack(wrapper);
    EXPECT_EQ(wrapper.CameraState(camera), 0);
    ReturnsWithin(Watchdog, "delete", [&] { Delete(wrapper); });
}

TEST_F(SkyloWrapperThreadsTest, ADeleteWithoutShutdownEndsTheKeepAlivesWait)
{
    SkyloWrapper& wrapper = ConnectedWrapper();
    wrapper.SetReplyTimeoutMS(0);
    KeepAliveProbe probe(wrapper);
    Service().Script(214, SimRemoteAction::NoReply(), -1);
    const size_t polls = Service().RequestCount();
    SkyloWrapperTestAccess::WakeKeepAlive(wrapper);
    ASSERT_TRUE(Service().WaitForRequests(polls + 1, Watchdog));   // the pass now waits
    probe.Detach();
    ReturnsWithin(Watchdog, "delete", [&] { Delete(wrapper); });
}

TEST_F(SkyloWrapperThreadsTest, AShutdownThatGivesUpLeavesTheDeleteWaitingForTheKeepAlive)
{
    std::unique_ptr<SkyloWrapper> wrapper(SkyloWrapperTestAccess::NewWithShutdownRounds(1));
    KeepAliveProbe probe(*wrapper, true);   // holds every pass at its start
    SkyloWrapperTestAccess::WakeKeepAlive(*wrapper);
    ASSERT_TRUE(probe.WaitForPasses(1, Watchdog));

    ReturnsWithin(Watchdog, "Shutdown(true)", [&] { wrapper->Shutdown(true); });
    EXPECT_FALSE(SkyloWrapperTestAccess::KeepAliveStopped(*wrapper)) << "gave up after one round";

    probe.Forget();
    auto deleted = std::async(std::launch::async, [&] { wrapper.reset(); });
    ASSERT_TRUE(log.WaitFor("SkyloWrapper: waiting for the worker thread to end (1 s)", Watchdog));
    EXPECT_NE(deleted.wait_for(std::chrono::seconds(0)), std::future_status::ready);
    probe.Open();
    EXPECT_EQ(deleted.wait_for(std::chrono::milliseconds(Watchdog)), std::future_status::ready);
}

}   // namespace
