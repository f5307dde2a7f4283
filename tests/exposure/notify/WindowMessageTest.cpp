/*
 * Checks that a target stored with Set reaches the right window, by firing at real message windows
 * and reading back what arrived. The standard message posts to its window, the USB1 one passes the
 * target to the library wrapper instead, and the empty one ignores both calls. The fixture owns
 * two windows, so a test can see where a message went and also where it did not. One standard
 * message is shared by the whole process and has to be cleared between tests.
 */
#include "exposure/notify/WindowMessage.h"

#include <gtest/gtest.h>

#include <latch>
#include <thread>
#include <vector>

#include "exposure/notify/WindowMessageEmpty.h"
#include "exposure/notify/WindowMessageStandard.h"
#include "exposure/notify/WindowMessageUSB1.h"
#include "platform/MessageWindow.h"
#include "support/common/CallJournal.h"
#include "support/legacy/FakeUSB1Wrapper.h"

namespace VexaTest {
namespace {

using VexaCore::HWND;
using VexaCore::Platform::WindowMessageRecord;
namespace Platform = VexaCore::Platform;

// Everything that waits in window, in order, taken out.
std::vector<WindowMessageRecord> Drain(HWND window)
{
    std::vector<WindowMessageRecord> records;
    WindowMessageRecord record;
    // The loop ends at the first call that finds no message. Since reading removes the records, a
    // later drain of the same window shows only what arrived in between.
    while (Platform::GetWindowMessage(window, &record, 0))
        records.push_back(record);
    return records;
}

class WindowMessageTest : public ::testing::Test
{
protected:
    // A fatal failure here skips the test body, so the tests use both windows without checking
    // them again.
    void SetUp() override
    {
        first = Platform::CreateMessageWindow();
        second = Platform::CreateMessageWindow();
        ASSERT_NE(first, nullptr);
        ASSERT_NE(second, nullptr);
    }
    void TearDown() override
    {
        // The process-wide message points nowhere again, whatever a test set.
        VexaCore::WindowMessage::App()->Set(nullptr, 0, 0, 0);
        // The windows go only after the shared message has let go of them.
        Platform::DestroyMessageWindow(first);
        Platform::DestroyMessageWindow(second);
    }

    HWND first = nullptr;
    HWND second = nullptr;
};

TEST_F(WindowMessageTest, FirePostsTheValuesOfTheLastSetOncePerFire)
{
    VexaCore::WindowMessageStandard message;
    message.Set(first, 0x8001, 7, 9);
    message.Fire();
    message.Fire();
    // The earlier two posts must keep the values they were fired with, although the same object
    // now has a new target.
    message.Set(second, 0x0400, -1, 2);
    message.Fire();

    const auto onFirst = Drain(first);
    ASSERT_EQ(onFirst.size(), 2u);
    for (const WindowMessageRecord& record : onFirst) {
        EXPECT_EQ(record.message, 0x8001);
        EXPECT_EQ(record.wParam, 7);
        EXPECT_EQ(record.lParam, 9);
    }
    const auto onSecond = Drain(second);
    ASSERT_EQ(onSecond.size(), 1u);
    EXPECT_EQ(onSecond[0].message, 0x0400);
    EXPECT_EQ(onSecond[0].wParam, -1);
    EXPECT_EQ(onSecond[0].lParam, 2);
}

TEST_F(WindowMessageTest, FireWithoutAWindowOrToAGoneOrFullOnePostsNothingAndGoesOn)
{
    VexaCore::WindowMessageStandard unset;
    unset.Fire();

    VexaCore::WindowMessageStandard cleared;
    cleared.Set(first, 1, 2, 3);
    // A null window replaces the earlier target, so the Fire below must not fall back to first.
    cleared.Set(nullptr, 1, 2, 3);
    cleared.Fire();
    EXPECT_TRUE(Drain(first).empty());

    const HWND gone = Platform::CreateMessageWindow();
    Platform::DestroyMessageWindow(gone);
    VexaCore::WindowMessageStandard toGone;
    toGone.Set(gone, 1, 2, 3);
    toGone.Fire();

    // This window holds a single message: the first Fire fills it, and the second is dropped and
    // counted.
    const HWND tiny = Platform::CreateMessageWindow(1);
    VexaCore::WindowMessageStandard toFull;
    toFull.Set(tiny, 1, 2, 3);
    toFull.Fire();
    toFull.Fire();
    EXPECT_EQ(Drain(tiny).size(), 1u);
    EXPECT_EQ(Platform::DroppedWindowMessages(tiny), 1);
    Platform::DestroyMessageWindow(tiny);
}

TEST_F(WindowMessageTest, TheProcessWideMessageIsOneObjectAndTheLastSetFromAnyThreadWins)
{
    VexaCore::WindowMessageStandard* app = VexaCore::WindowMessage::App();
    ASSERT_NE(app, nullptr);
    EXPECT_EQ(app, VexaCore::WindowMessage::App());

    // Two cameras' threads set it one after the other; the second target is the one fired.
    std::latch firstDone(1);
    std::thread cameraA([&] {
        app->Set(first, 0x8001, 1, 10);
        firstDone.count_down();
    });
    // The latch fixes the order: whichever thread starts first, this Set runs after the one in
    // cameraA, so its values are the last.
    std::thread cameraB([&] {
        firstDone.wait();
        app->Set(second, 0x8002, 2, 20);
    });
    cameraA.join();
    cameraB.join();
    app->Fire();

    EXPECT_TRUE(Drain(first).empty());
    const auto onSecond = Drain(second);
    ASSERT_EQ(onSecond.size(), 1u);
    EXPECT_EQ(onSecond[0].message, 0x8002);
    EXPECT_EQ(onSecond[0].wParam, 2);
    EXPECT_EQ(onSecond[0].lParam, 20);
}

TEST_F(WindowMessageTest, TheLegacyMessageHandsTheTargetWithItsHandleToTheLibraryAndFiresNothing)
{
    CallJournal journal;
    FakeUSB1Wrapper wrapper(&journal);
    wrapper.Init();
    wrapper.SetCamera(3, FakeUSB1Wrapper::Camera{true, "Legacy", "L3", false});
    // Setting up the wrapper may leave entries too, so they are cleared and the count below covers
    // the message alone.
    journal.Clear();

    VexaCore::WindowMessageUSB1 message(wrapper.HandleOf(3), &wrapper);
    message.Set(first, 0x8001, 7, 9);
    message.Fire();

    const auto calls = journal.Entries();
    // Set and Fire together make exactly one library call.
    ASSERT_EQ(calls.size(), 1u);
    EXPECT_EQ(calls[0].op, "ExposureReadyCallback");
    // The arguments are the camera the handle belongs to, the window handle as an integer, then
    // the message, wParam and lParam.
    EXPECT_EQ(calls[0].ints,
              (std::vector<int64_t>{3, static_cast<int64_t>(reinterpret_cast<uintptr_t>(first)),
                                    0x8001, 7, 9}));
    EXPECT_TRUE(Drain(first).empty());

    VexaCore::WindowMessageUSB1 withoutLibrary(wrapper.HandleOf(3), nullptr);
    withoutLibrary.Set(first, 1, 2, 3);
    withoutLibrary.Fire();
    // Still the one entry from before: with a null wrapper neither Set nor Fire reaches the
    // library.
    EXPECT_EQ(journal.Entries().size(), 1u);
}

TEST_F(WindowMessageTest, TheEmptyMessageDoesNothing)
{
    VexaCore::WindowMessageEmpty message;
    message.Set(first, 0x8001, 7, 9);
    message.Fire();
    EXPECT_TRUE(Drain(first).empty());
}

}   // namespace
}   // namespace VexaTest
