// The wait for a reply over loopback: what it takes, what it drops, and how it ends without a
// reply (connection lost, peer closed, service gone, silence past the reply limit, a send that
// gives up), and that a later call always gets its own answer.
#include "remote/wrapper/SkyloWrapper.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <future>
#include <memory>
#include <string>
#include <vector>

#include "support/net/NetTestHelpers.h"
#include "support/net/RawPeer.h"
#include "support/remote/SkyloWrapperFixture.h"
#include "support/remote/SkyloWrapperTestAccess.h"

using VexaCore::SkyloWrapper;
using VexaCore::SkyloWrapperTestAccess;
using VexaSim::SimRemoteAction;
using VexaSim::SimRemoteCall;
using VexaSim::SimRemoteDevice;
using VexaTest::KeepAliveProbe;
using VexaTest::RawBytes;
using VexaTest::ReturnsWithin;
namespace Raw = VexaTest::Raw;

namespace {

void* const h = reinterpret_cast<void*>(0x1122334455667788ULL);
constexpr int CameraStateMethod = 506;
constexpr int Watchdog = 5000;

class SkyloWrapperWaitTest : public VexaTest::SkyloWrapperFixture
{
protected:
    void SetUp() override
    {
        SkyloWrapperFixture::SetUp();
        StartService();
        // CameraState answers 1, 2, 3, ... in the order the service reads the requests.
        Service().SetHandler(CameraStateMethod, [this](const SimRemoteCall&) {
            return std::optional(Raw::Int32(++answers_));
        });
    }

    void TearDown() override
    {
        probe_.reset();
        SkyloWrapperFixture::TearDown();
    }

    // A connected wrapper whose keep-alive is held before it could poll, so that only the
    // test's own requests use the connection (a poll would drop a stale reply, or reconnect).
    SkyloWrapper& Wrapper(int replyLimitMs)
    {
        SkyloWrapper& wrapper = NewWrapper();
        probe_ = std::make_unique<KeepAliveProbe>(wrapper, true);
        SkyloWrapperTestAccess::WakeKeepAlive(wrapper);
        EXPECT_TRUE(probe_->WaitForPasses(1, Watchdog));
        Connect(wrapper);
        EXPECT_TRUE(Connected(wrapper));
        wrapper.SetReplyTimeoutMS(replyLimitMs);
        return wrapper;
    }

    bool Connected(SkyloWrapper& wrapper)
    {
        return SkyloWrapperTestAccess::Client(wrapper).IsConnected();
    }

    // Runs call on the test thread; it must end within the watchdog.
    template <class Call>
    auto Within(const char* what, Call call)
    {
        decltype(call()) result{};
        ReturnsWithin(Watchdog, what, [&] { result = call(); });
        return result;
    }

    std::atomic<int> answers_{0};
    std::unique_ptr<KeepAliveProbe> probe_;
};

TEST_F(SkyloWrapperWaitTest, AFrameOfOtherIdsBeforeTheReplyIsDropped)
{
    SkyloWrapper& wrapper = Wrapper(0);
    Service().Script(CameraStateMethod,
                     SimRemoteAction::Prefix(Raw::Frame(1, 999, Raw::Int32(77))));
    EXPECT_EQ(wrapper.CameraState(h), 1);
    EXPECT_EQ(SkyloWrapperTestAccess::HeldReplies(wrapper), 0);
}

TEST_F(SkyloWrapperWaitTest, ADuplicateAnswersTheNextRequestOfItsIdsAndAnyOtherDropsIt)
{
    SkyloWrapper& wrapper = Wrapper(0);
    Service().Script(CameraStateMethod, SimRemoteAction::Duplicate());
    EXPECT_EQ(wrapper.CameraState(h), 1);
    // Matched by ids alone: the copy answers the next CameraState; its own answer stays.
    EXPECT_EQ(wrapper.CameraState(h), 1);
    // Another request drops what it does not match, the stale answer 2 included.
    EXPECT_FALSE(wrapper.ImageReady(h));
    EXPECT_EQ(wrapper.CameraState(h), 3);
}

TEST_F(SkyloWrapperWaitTest, ALostConnectionEndsTheWaitAndTheNextCallReconnects)
{
    struct Case
    {
        const char* name;
        std::optional<SimRemoteAction> script;   // none: the service closes every connection
    };
    const Case cases[] = {
        {"closed after the header", SimRemoteAction::CloseAfter(13)},
        {"closed in the payload", SimRemoteAction::CloseAfter(15)},
        {"every connection closed while waiting", std::nullopt},
    };
    SkyloWrapper& wrapper = Wrapper(0);   // no reply limit: only the lost connection ends it
    int connections = 1;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const size_t before = Sent().size();
        int result = 0;
        if (c.script) {
            Service().Script(CameraStateMethod, *c.script);
            result = Within("CameraState", [&] { return wrapper.CameraState(h); });
        } else {
            Service().Script(CameraStateMethod, SimRemoteAction::NoReply());
            auto call = std::async(std::launch::async, [&] { return wrapper.CameraState(h); });
            ASSERT_TRUE(WaitForSent(before + 1, Watchdog));
            Service().DisconnectAll();
            ASSERT_EQ(call.wait_for(std::chrono::milliseconds(Watchdog)),
                      std::future_status::ready);
            result = call.get();
        }
        EXPECT_EQ(result, 7);
        EXPECT_FALSE(Connected(wrapper));

        // The wait never reconnected; the next call does once the throttle lets it.
        EXPECT_EQ(Service().ConnectionsAccepted(), connections);
        SkyloWrapperTestAccess::MoveThrottleBack(wrapper);
        const int expected = answers_.load() + 1;
        EXPECT_EQ(Within("CameraState", [&] { return wrapper.CameraState(h); }), expected);
        EXPECT_EQ(Service().ConnectionsAccepted(), ++connections);
    }
}

TEST_F(SkyloWrapperWaitTest, TheServiceStoppingEndsTheWaitAndARestartedOneIsReachedAgain)
{
    SkyloWrapper& wrapper = Wrapper(0);
    const int port = Port();
    Service().Script(CameraStateMethod, SimRemoteAction::NoReply());
    auto call = std::async(std::launch::async, [&] { return wrapper.CameraState(h); });
    ASSERT_TRUE(WaitForSent(1, Watchdog));
    Service().Stop();
    ASSERT_EQ(call.wait_for(std::chrono::milliseconds(Watchdog)), std::future_status::ready);
    EXPECT_EQ(call.get(), 7);

    ASSERT_TRUE(Service().Start(port));
    SkyloWrapperTestAccess::MoveThrottleBack(wrapper);
    const int expected = answers_.load() + 1;
    EXPECT_EQ(Within("CameraState", [&] { return wrapper.CameraState(h); }), expected);
}

TEST_F(SkyloWrapperWaitTest, SilencePastTheReplyLimitEndsTheWaitAndClosesTheConnection)
{
    struct Case
    {
        const char* name;
        SimRemoteAction script;
    };
    const Case cases[] = {
        {"a header that promises 2^31 - 1 bytes", SimRemoteAction::HeaderOnly(0x7FFFFFFF)},
        {"no reply", SimRemoteAction::NoReply()},
        {"a reply 600 ms late", SimRemoteAction::Delay(600)},
    };
    SkyloWrapper& wrapper = Wrapper(300);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        log.Clear();
        Service().Script(CameraStateMethod, c.script);
        const auto start = std::chrono::steady_clock::now();
        EXPECT_EQ(Within("CameraState", [&] { return wrapper.CameraState(h); }), 7);
        EXPECT_GE(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(300));
        EXPECT_TRUE(log.Contains("SkyloWrapper no reply to 506 within 300 ms"));
        EXPECT_FALSE(Connected(wrapper)) << "closed, so a late reply cannot answer later";

        // The late answer (if any) is lost with the old connection: the next call gets its own.
        SkyloWrapperTestAccess::MoveThrottleBack(wrapper);
        const int late = answers_.load();
        EXPECT_EQ(Within("CameraState", [&] { return wrapper.CameraState(h); }), late + 1);
    }
}

TEST_F(SkyloWrapperWaitTest, AnImageTrickledInPiecesArrivesIntactWhileBytesKeepComing)
{
    SimRemoteDevice device;
    device.width = 512;
    device.height = 1024;   // 2 × 512 × 1024 bytes: 1 MiB
    Cameras().SetDevice(0, device);
    SkyloWrapper& wrapper = Wrapper(300);
    void* camera = wrapper.Connect(0);
    ASSERT_NE(camera, nullptr);
    int x, y, width, height, binX, binY;
    ASSERT_EQ(wrapper.GetImageData(camera, &x, &y, &width, &height, &binX, &binY), 0);
    ASSERT_EQ(2 * width * height, 1 << 20);

    // 64 KiB every 50 ms: about 800 ms in all, far past the limit, but never silent for it.
    Service().Script(510, SimRemoteAction::Trickle(65536, 50));
    std::vector<unsigned char> image(1 << 20, 0xEE);
    int count = 0;
    ReturnsWithin(Watchdog, "ImageBuffer",
                  [&] { wrapper.ImageBuffer(camera, &count, image.data()); });
    ASSERT_EQ(count, 1 << 20);
    for (size_t i = 0; i < image.size(); i += 2) {
        const unsigned value = image[i] | image[i + 1] << 8;
        ASSERT_EQ(value, (i / 2) % 65536) << "at byte " << i;
    }
    EXPECT_FALSE(log.Contains("no reply"));
}

TEST_F(SkyloWrapperWaitTest, ASendThatBacksUpPastTheSendLimitFailsAndClosesTheConnection)
{
    SkyloWrapper& wrapper = Wrapper(300);
    wrapper.SetSendTimeoutMS(200);
    Service().Pause();
    std::vector<unsigned char> option(32 << 20, 0x5A);
    EXPECT_EQ(Within("CameraSpecificOptionSetData",
                     [&] {
                         return wrapper.CameraSpecificOptionSetData(
                             h, 1, option.data(), static_cast<int>(option.size()));
                     }),
              7);
    EXPECT_FALSE(Connected(wrapper));

    // The service reads what reached it: a request longer than it accepts.
    Service().Resume();
    EXPECT_TRUE(Service().WaitForViolations(1, Watchdog));
    AnnounceViolations(1);
}

}   // namespace
