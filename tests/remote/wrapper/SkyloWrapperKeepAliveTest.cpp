// The keep-alive thread and the connection set-up in real time (lower bounds only): the
// device-count polls, what RefreshDevicesCount makes of them, nothing before SetConnection, and
// SetConnection's own attempts against the keep-alive's.
#include "remote/wrapper/SkyloWrapper.h"

#include <gtest/gtest.h>

#include <chrono>
#include <vector>

#include "support/net/RawPeer.h"
#include "support/remote/SkyloWrapperFixture.h"
#include "support/remote/SkyloWrapperTestAccess.h"

using VexaCore::SkyloWrapper;
using VexaCore::SkyloWrapperTestAccess;
using VexaSim::SimRemoteAction;
using VexaSim::SimRemoteCameras;
using VexaSim::SimRemoteDevice;
using VexaSim::SimRemoteEventKind;
using VexaSim::SimRemoteRequest;
using VexaSim::SimRemoteService;
using VexaTest::KeepAliveProbe;
namespace Raw = VexaTest::Raw;

namespace {

// Upper limit for a single wait, in milliseconds. It is no measure of speed: the tests assert only
// lower bounds on time, so a slow machine does not fail them unless a wait runs out.
constexpr int Watchdog = 5000;

// The service is already running when a test body starts, so a test can create and connect its
// wrapper at once.
class SkyloWrapperKeepAliveTest : public VexaTest::SkyloWrapperFixture
{
protected:
    void SetUp() override
    {
        SkyloWrapperFixture::SetUp();
        StartService();
    }

    std::vector<SimRemoteRequest> Polls()
    {
        std::vector<SimRemoteRequest> polls;
        for (auto& request : Service().Requests())
            if (request.methodId == SimRemoteService::DeviceCountMethod)
                polls.push_back(std::move(request));
        return polls;
    }

    // Returns false once ten seconds have passed without enough polls. The deadline is checked
    // only between waits, so the call can overrun it by one wait.
    bool WaitForPolls(size_t count)
    {
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
        while (Polls().size() < count) {
            if (std::chrono::steady_clock::now() > deadline)
                return false;
            // Any request ends this wait, not just a poll, so the loop filters the log again each
            // time. A poll that lands between the filtering and the reading of RequestCount is not
            // waited for, but the limit of 1000 brings the loop back to find it.
            Service().WaitForRequests(Service().RequestCount() + 1, 1000);
        }
        return true;
    }
};

TEST_F(SkyloWrapperKeepAliveTest, PollsTheDeviceCountInFifteenByteFramesAtLeastASecondApart)
{
    ConnectedWrapper();
    ASSERT_TRUE(WaitForPolls(3));
    const auto polls = Polls();
    for (size_t i = 0; i < polls.size(); ++i) {
        // The whole frame is compared for each poll, so a byte that changed from one poll to the
        // next would fail here.
        EXPECT_EQ(Raw::ToHex(polls[i].raw), "23 01 00 00 00 D6 00 00 00 00 00 00 00 0D 0A");
        if (i > 0) {
            EXPECT_GE(polls[i].arrival - polls[i - 1].arrival, std::chrono::milliseconds(1000));
        }
    }
}

TEST_F(SkyloWrapperKeepAliveTest, RefreshDevicesCountFollowsThePollsAndAShortReplyLeavesIt)
{
    SkyloWrapper& wrapper = ConnectedWrapper();
    // The probe holds each pass at its start, so the polls happen only where RunOnePass lets one
    // through and the counts below cannot change in between.
    KeepAliveProbe probe(wrapper, true);
    EXPECT_EQ(wrapper.RefreshDevicesCount(), 0);
    Service().SetDeviceCount(3);
    ASSERT_TRUE(probe.RunOnePass(Watchdog));
    EXPECT_EQ(wrapper.RefreshDevicesCount(), 3);

    // The cameras' table sets the count as it changes.
    Cameras().SetDevice(0, SimRemoteDevice{});
    ASSERT_TRUE(probe.RunOnePass(Watchdog));
    EXPECT_EQ(wrapper.RefreshDevicesCount(), 1);

    Service().SetDeviceCount(5);
    // The script applies to one reply. The service already reports 5, so still reading 1 after
    // this pass shows that the short reply was dropped, and the next pass, answered normally,
    // brings 5.
    Service().Script(SimRemoteService::DeviceCountMethod, SimRemoteAction::ShortPayload(2));
    ASSERT_TRUE(probe.RunOnePass(Watchdog));
    EXPECT_EQ(wrapper.RefreshDevicesCount(), 1) << "a 2-byte reply leaves the count";
    ASSERT_TRUE(probe.RunOnePass(Watchdog));
    EXPECT_EQ(wrapper.RefreshDevicesCount(), 5);
}

TEST_F(SkyloWrapperKeepAliveTest, UnconfiguredTheKeepAliveNeitherConnectsNorSends)
{
    SkyloWrapper& wrapper = NewWrapper();
    KeepAliveProbe probe(wrapper, true);
    ASSERT_TRUE(probe.RunOnePass(Watchdog));
    ASSERT_TRUE(probe.RunOnePass(Watchdog));
    // Without a target each call falls back to its own value: 0 for the counts, -1 for the version
    // and 7 for Bin. The accepted count is checked last, so it covers these calls as well as the
    // two passes.
    EXPECT_FALSE(wrapper.IsInit());
    EXPECT_EQ(wrapper.RefreshDevicesCount(), 0);
    EXPECT_EQ(wrapper.DeviceCount(), 0);
    EXPECT_EQ(wrapper.APIVersion(), -1);
    EXPECT_EQ(wrapper.Bin(nullptr, 1, 1), 7);
    EXPECT_EQ(Service().ConnectionsAccepted(), 0);
}

TEST_F(SkyloWrapperKeepAliveTest,
       TheFirstWrapperConnectsInSetConnectionALaterOneThroughItsKeepAlive)
{
    // The process's first attempt is not throttled: SetConnection connects at once.
    SkyloWrapper& first = NewWrapper();
    // With its keep-alive held, this wrapper can only be connected by SetConnection itself.
    KeepAliveProbe heldFirst(first, true);
    first.SetConnection("127.0.0.1", Port());
    EXPECT_TRUE(first.IsInit());
    EXPECT_TRUE(SkyloWrapperTestAccess::Client(first).IsConnected());
    ASSERT_TRUE(Service().WaitForConnections(1, Watchdog));

    // One made right after is throttled for a second from its construction: its SetConnection
    // waits about a second and gives up, and its keep-alive connects afterwards.
    SkyloWrapper& second = NewWrapper();
    KeepAliveProbe heldSecond(second, true);
    const auto start = std::chrono::steady_clock::now();
    second.SetConnection("127.0.0.1", Port());
    // The bound is 900 and not 1000 because the throttle runs from the construction, and part of
    // that second has gone by when start is taken.
    EXPECT_GE(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(900));
    EXPECT_FALSE(SkyloWrapperTestAccess::Client(second).IsConnected());
    EXPECT_EQ(Service().ConnectionsAccepted(), 1);

    // The gate opens before the wake-up, so the woken pass can go on to connect.
    heldSecond.Open();
    SkyloWrapperTestAccess::WakeKeepAlive(second);
    ASSERT_TRUE(Service().WaitForConnections(2, Watchdog));
    std::vector<SimRemoteRequest> onSecond;
    while (onSecond.empty()) {
        // If the first poll arrived before RequestCount was read, a later poll ends this wait. The
        // log is then searched from its beginning, so the front entry is still the connection's
        // first request.
        ASSERT_TRUE(Service().WaitForRequests(Service().RequestCount() + 1, Watchdog));
        for (auto& request : Service().Requests())
            if (request.connection == 2)
                onSecond.push_back(std::move(request));
    }
    EXPECT_EQ(onSecond.front().methodId, SimRemoteService::DeviceCountMethod)
        << "the keep-alive's poll is the new connection's first request";
    heldFirst.Detach();
    heldSecond.Detach();
}

TEST_F(SkyloWrapperKeepAliveTest, SetConnectionToAnotherServiceClosesTheOldConnection)
{
    SimRemoteService other;
    SimRemoteCameras otherCameras(other);
    ASSERT_TRUE(other.Start());
    SkyloWrapper& wrapper = ConnectedWrapper();
    EXPECT_EQ(wrapper.APIVersion(), 3);

    // The same target again changes nothing.
    SkyloWrapperTestAccess::MoveThrottleBack(wrapper);
    wrapper.SetConnection("127.0.0.1", Port());
    EXPECT_EQ(wrapper.APIVersion(), 3);
    EXPECT_EQ(Service().ConnectionsAccepted(), 1);

    SkyloWrapperTestAccess::MoveThrottleBack(wrapper);
    wrapper.SetConnection("127.0.0.1", other.Port());
    EXPECT_TRUE(Service().WaitForRemoved(1, Watchdog)) << "the first service sees its close";
    const size_t before = other.RequestCount();
    EXPECT_EQ(wrapper.DLLVersion(), 2);
    // The returned version alone does not tell which service answered, so the second service's own
    // log must show method 102 and have grown during the call.
    bool reached = false;
    for (const auto& request : other.Requests())
        reached |= request.methodId == 102;
    EXPECT_TRUE(reached);
    EXPECT_GT(other.RequestCount(), before);
    EXPECT_TRUE(other.Violations().empty());
    // The second service is local to this test, so the wrapper connected to it is deleted first,
    // while that service still runs.
    Delete(wrapper);
    other.Stop();
}

}   // namespace
