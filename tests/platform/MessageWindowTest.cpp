/*
 * Checks the window message queue from posting to taking, first on one thread and then with
 * posters and a taker on different threads. A post adds a record or is refused and counted as a
 * drop, a peek copies the oldest record, a get removes it, and a descriptor is readable while
 * something waits. Handles are looked up rather than trusted, so calls on a null, invented or
 * destroyed handle must fail without effect. The last test puts these rules under load and
 * balances the books: taken plus dropped must equal posted.
 */
#include "platform/MessageWindow.h"

#include <gtest/gtest.h>

#include <atomic>
#include <climits>
#include <cstdint>
#include <latch>
#include <string>
#include <thread>
#include <vector>

#include <fcntl.h>
#include <poll.h>

namespace VexaTest {
namespace {

using VexaCore::HWND;
using VexaCore::Platform::CreateMessageWindow;
using VexaCore::Platform::DestroyMessageWindow;
using VexaCore::Platform::DroppedWindowMessages;
using VexaCore::Platform::GetWindowMessage;
using VexaCore::Platform::PeekWindowMessage;
using VexaCore::Platform::PostWindowMessage;
using VexaCore::Platform::WindowMessageFd;
using VexaCore::Platform::WindowMessageRecord;

// A window for one test, destroyed at the end of it.
class ScopedWindow
{
public:
    explicit ScopedWindow(int capacity = VexaCore::Platform::DefaultMessageWindowCapacity)
        : window_(CreateMessageWindow(capacity))
    {}
    ~ScopedWindow() { DestroyMessageWindow(window_); }
    // A copy would destroy the window while the other object still hands out its handle.
    ScopedWindow(const ScopedWindow&) = delete;
    ScopedWindow& operator=(const ScopedWindow&) = delete;

    HWND Get() const { return window_; }

private:
    HWND window_;
};

bool Readable(int fd)
{
    pollfd entry{fd, POLLIN, 0};
    // A timeout of 0 makes poll report the present state and return at once, so the helper can
    // also confirm that nothing waits.
    return ::poll(&entry, 1, 0) == 1 && (entry.revents & POLLIN) != 0;
}

TEST(MessageWindowTest, MessagesComeOutInPostingOrderWithTheirExactValues)
{
    struct Row
    {
        int message;
        int wParam;
        int lParam;
    };
    // The rows include all zeros, the int limits and a repeat of the first row, so a queue that
    // took 0 for "no message" or merged equal messages would fail.
    const std::vector<Row> rows = {
        {0x8001, 7, 9},         {0, 0, 0},        {-1, INT_MIN, INT_MAX},
        {0x0400, -42, 1 << 30}, {INT_MAX, 1, -1}, {0x8001, 7, 9},
    };
    ScopedWindow window;
    ASSERT_NE(window.Get(), nullptr);
    for (const Row& row : rows)
        ASSERT_TRUE(PostWindowMessage(window.Get(), row.message, row.wParam, row.lParam));

    for (size_t i = 0; i < rows.size(); ++i) {
        SCOPED_TRACE("message " + std::to_string(i));
        // The peek comes before the get and must show the same record, which proves that peeking
        // neither removes nor skips one.
        WindowMessageRecord peeked;
        ASSERT_TRUE(PeekWindowMessage(window.Get(), &peeked));
        WindowMessageRecord taken;
        ASSERT_TRUE(GetWindowMessage(window.Get(), &taken, 0));
        for (const WindowMessageRecord& record : {peeked, taken}) {
            EXPECT_EQ(record.message, rows[i].message);
            EXPECT_EQ(record.wParam, rows[i].wParam);
            EXPECT_EQ(record.lParam, rows[i].lParam);
        }
    }
    WindowMessageRecord none;
    EXPECT_FALSE(PeekWindowMessage(window.Get(), &none));
    EXPECT_FALSE(GetWindowMessage(window.Get(), &none, 0));
}

TEST(MessageWindowTest, AFullQueueRefusesAtOnceAndCountsEachDrop)
{
    // With a capacity of 3, the posts numbered 0, 1 and 2 fit, and 3 and 4 are refused, which
    // makes two drops.
    ScopedWindow window(3);
    for (int i = 0; i < 3; ++i)
        ASSERT_TRUE(PostWindowMessage(window.Get(), 1, i, 0));
    EXPECT_FALSE(PostWindowMessage(window.Get(), 1, 3, 0));
    EXPECT_FALSE(PostWindowMessage(window.Get(), 1, 4, 0));
    EXPECT_EQ(DroppedWindowMessages(window.Get()), 2);

    // Room again after one take; the dropped ones are gone for good.
    WindowMessageRecord record;
    ASSERT_TRUE(GetWindowMessage(window.Get(), &record, 0));
    EXPECT_EQ(record.wParam, 0);
    EXPECT_TRUE(PostWindowMessage(window.Get(), 1, 5, 0));
    std::vector<int> rest;
    while (GetWindowMessage(window.Get(), &record, 0))
        rest.push_back(record.wParam);
    // Taking 0 left 1 and 2 queued, and 5 went in behind them. The refused 3 and 4 never appear,
    // and later successes do not reset the drop count.
    EXPECT_EQ(rest, (std::vector<int>{1, 2, 5}));
    EXPECT_EQ(DroppedWindowMessages(window.Get()), 2);
}

TEST(MessageWindowTest, NullMadeUpAndDestroyedHandlesAreRefusedWithoutTouchingMemory)
{
    int local = 0;
    const HWND destroyed = CreateMessageWindow();
    // A message is left queued so that the destroy also has to deal with a window that is not
    // empty.
    ASSERT_TRUE(PostWindowMessage(destroyed, 1, 2, 3));
    DestroyMessageWindow(destroyed);
    // Created after the destroy, so if handle values were reused this window could receive the
    // destroyed one's, and the "destroyed" row would then succeed.
    ScopedWindow live;

    struct Row
    {
        const char* name;
        HWND window;
    };
    const std::vector<Row> rows = {
        {"null", nullptr},
        {"a small number", reinterpret_cast<HWND>(static_cast<uintptr_t>(1))},
        {"all bits set", reinterpret_cast<HWND>(~static_cast<uintptr_t>(0))},
        {"the address of a local", &local},
        {"destroyed", destroyed},
        {"a handle not yet given",
         reinterpret_cast<HWND>(reinterpret_cast<uintptr_t>(live.Get()) + 1000000)},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        // The values 11, 12 and 13 are markers: message still being 11 afterwards shows that the
        // refused calls did not write to it.
        WindowMessageRecord record{11, 12, 13};
        EXPECT_FALSE(PostWindowMessage(row.window, 1, 2, 3));
        EXPECT_FALSE(GetWindowMessage(row.window, &record, 0));
        // On a live window -1 waits without a limit, so an unknown handle has to be refused before
        // the wait begins or the test would hang here.
        EXPECT_FALSE(GetWindowMessage(row.window, &record, -1));
        EXPECT_FALSE(PeekWindowMessage(row.window, &record));
        EXPECT_EQ(record.message, 11);
        EXPECT_EQ(WindowMessageFd(row.window), -1);
        EXPECT_EQ(DroppedWindowMessages(row.window), 0);
        DestroyMessageWindow(row.window);
    }
    // Destroying strangers left the live window alone, and handles are never given twice.
    EXPECT_TRUE(PostWindowMessage(live.Get(), 1, 2, 3));
    ScopedWindow later;
    EXPECT_NE(later.Get(), destroyed);
    EXPECT_NE(later.Get(), live.Get());
}

TEST(MessageWindowTest, TheEventFdIsReadableExactlyWhileAMessageWaits)
{
    ScopedWindow window;
    const int fd = WindowMessageFd(window.Get());
    ASSERT_GE(fd, 0);
    // Close-on-exec keeps the descriptor out of programs started by exec, and non-blocking mode
    // keeps a read of it from stalling when nothing waits.
    EXPECT_NE(::fcntl(fd, F_GETFD) & FD_CLOEXEC, 0);
    EXPECT_NE(::fcntl(fd, F_GETFL) & O_NONBLOCK, 0);

    WindowMessageRecord record;
    EXPECT_FALSE(Readable(fd));
    ASSERT_TRUE(PostWindowMessage(window.Get(), 1, 0, 0));
    EXPECT_TRUE(Readable(fd));
    // Two messages are queued so that the first get leaves one behind: the descriptor must stay
    // readable until the last is taken, not just go quiet after one get.
    ASSERT_TRUE(PostWindowMessage(window.Get(), 1, 1, 0));
    EXPECT_TRUE(PeekWindowMessage(window.Get(), &record));
    EXPECT_TRUE(Readable(fd)) << "a peek takes nothing";
    ASSERT_TRUE(GetWindowMessage(window.Get(), &record, 0));
    EXPECT_TRUE(Readable(fd)) << "one message still waits";
    ASSERT_TRUE(GetWindowMessage(window.Get(), &record, 0));
    EXPECT_FALSE(Readable(fd));
    // Emptied and filled again: readable again.
    ASSERT_TRUE(PostWindowMessage(window.Get(), 1, 2, 0));
    EXPECT_TRUE(Readable(fd));
    ASSERT_TRUE(GetWindowMessage(window.Get(), &record, 0));
    EXPECT_FALSE(Readable(fd));
}

TEST(MessageWindowTest, ABlockedGetIsReleasedByAPostOrByADestroy)
{
    struct Row
    {
        const char* name;
        bool destroy;
    };
    for (const Row& row : {Row{"post", false}, Row{"destroy", true}}) {
        SCOPED_TRACE(row.name);
        const HWND window = CreateMessageWindow();
        std::latch started(1);
        // Starts as the opposite of the expected result, so the check fails if the thread never
        // stores an answer.
        bool got = !row.destroy;
        WindowMessageRecord record;
        std::thread host([&] {
            // The latch shows only that the thread is about to call get. The post or destroy may
            // come before the wait or during it, and both orders must end the same way: a message
            // posted early is still queued, and a window destroyed early is refused.
            started.count_down();
            got = GetWindowMessage(window, &record, -1);
        });
        started.wait();
        if (row.destroy)
            DestroyMessageWindow(window);
        else
            EXPECT_TRUE(PostWindowMessage(window, 0x8001, 7, 9));
        // got and record are plain variables written by the other thread, so they may be read only
        // after this join.
        host.join();
        EXPECT_EQ(got, !row.destroy);
        if (!row.destroy) {
            EXPECT_EQ(record.message, 0x8001);
            DestroyMessageWindow(window);
        }
    }
}

TEST(MessageWindowTest, EightPostersAgainstOneDrainerLoseNothingUncountedAndKeepTheirOrder)
{
    constexpr int Posters = 8;
    constexpr int PostsEach = 10000;
    // Room for 64 against 80000 posts makes a full queue likely, so drops are exercised along with
    // deliveries.
    ScopedWindow window(64);
    std::atomic<int> accepted{0};
    std::atomic<int> postersLeft{Posters};
    // The count is 9, the eight posters and the drainer, so that they start together.
    std::latch go(Posters + 1);

    // These need no lock: the drainer alone touches them until it is joined.
    std::vector<int> received(Posters, 0);
    std::vector<int> lastSeen(Posters, -1);
    bool inOrder = true;
    std::thread drainer([&] {
        go.arrive_and_wait();
        WindowMessageRecord record;
        for (;;) {
            // Read before the get, not after it. If a failed get came first, a poster could add
            // its last message and finish in between, and the drainer would leave with that
            // message still queued.
            const bool done = postersLeft.load() == 0;
            if (GetWindowMessage(window.Get(), &record, 0)) {
                received[static_cast<size_t>(record.wParam)]++;
                // Only an increase is required, not the next number, because drops leave gaps: 4
                // then 7 is in order, while 7 then 7 is not. Starting lastSeen at -1 lets the
                // first lParam of 0 pass.
                inOrder = inOrder && record.lParam > lastSeen[static_cast<size_t>(record.wParam)];
                lastSeen[static_cast<size_t>(record.wParam)] = record.lParam;
            } else if (done) {
                return;
            }
        }
    });
    std::vector<std::thread> posters;
    for (int p = 0; p < Posters; ++p)
        posters.emplace_back([&, p] {
            go.arrive_and_wait();
            for (int i = 0; i < PostsEach; ++i)
                if (PostWindowMessage(window.Get(), 0x8001, p, i))
                    accepted++;
            // Counted down after the poster's last post, so a count of zero means that no further
            // message can arrive.
            postersLeft--;
        });
    for (std::thread& poster : posters)
        poster.join();
    drainer.join();

    int total = 0;
    for (int count : received)
        total += count;
    EXPECT_EQ(total, accepted.load());
    EXPECT_EQ(total + DroppedWindowMessages(window.Get()), Posters * PostsEach);
    EXPECT_TRUE(inOrder) << "each poster's messages arrive in its own order";
}

}   // namespace
}   // namespace VexaTest
