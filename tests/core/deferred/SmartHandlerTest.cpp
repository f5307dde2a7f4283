#include "core/deferred/SmartHandler.h"

#include <gtest/gtest.h>

#include <atomic>
#include <future>
#include <thread>
#include <vector>

#include "core/events/EventInfo.h"
#include "support/common/Eventually.h"

using VexaCore::EventInfo;
using VexaCore::ISetableSmartHandler;
using VexaCore::ISmartHandler;
using VexaCore::SmartHandler;
using VexaTest::Eventually;

namespace {

enum class LinkState { Down = 0, Connecting = 1, Up = 2 };

// For each value type: the zero it starts at, and a value that differs from it.
template <class T>
struct Values;
template <>
struct Values<int>
{
    static int Other() { return 42; }
};
template <>
struct Values<bool>
{
    static bool Other() { return true; }
};
template <>
struct Values<LinkState>
{
    static LinkState Other() { return LinkState::Up; }
};

template <class T>
class SmartHandlerTest : public ::testing::Test
{
protected:
    SmartHandler<T> handler_;
    ISetableSmartHandler<T>& owner_ = handler_;
    ISmartHandler<T>& reader_ = handler_;
};

using ValueTypes = ::testing::Types<int, bool, LinkState>;
TYPED_TEST_SUITE(SmartHandlerTest, ValueTypes);

TYPED_TEST(SmartHandlerTest, StartsAtZeroAndReturnsADifferentValueAtOnce)
{
    const TypeParam zero{};
    const TypeParam other = Values<TypeParam>::Other();
    EXPECT_EQ(this->reader_.Get(), zero);
    // No limit on the wait: returning proves it never waited.
    EXPECT_EQ(this->reader_.WaitForChange(other, -1), zero);
    this->owner_.Set(other);
    EXPECT_EQ(this->reader_.Get(), other);
    EXPECT_EQ(this->reader_.WaitForChange(zero, -1), other);
}

TYPED_TEST(SmartHandlerTest, AnEqualValueWithoutASetWaitsNoLongerThanAsked)
{
    const TypeParam zero{};
    EXPECT_EQ(this->reader_.WaitForChange(zero, 0), zero);
    EXPECT_EQ(this->reader_.WaitForChange(zero, 1), zero);
}

TYPED_TEST(SmartHandlerTest, APendingSetReleasesTheNextEqualValueWaitOnce)
{
    const TypeParam zero{};
    this->owner_.Set(zero);   // the same value: nothing changed, but the signal stays pending
    EXPECT_EQ(this->reader_.WaitForChange(zero, -1), zero);
    // The signal was used up.
    EXPECT_EQ(this->reader_.WaitForChange(zero, 0), zero);
}

TYPED_TEST(SmartHandlerTest, ASetFromAnotherThreadReleasesAnUnlimitedWait)
{
    const TypeParam zero{};
    const TypeParam other = Values<TypeParam>::Other();

    // Set before the wait begins: the signal waits for the waiter.
    std::thread early([&] { this->owner_.Set(zero); });
    early.join();
    EXPECT_EQ(this->reader_.WaitForChange(zero, -1), zero);

    // Set once the waiter is about to wait (or already waits): either way it is released.
    std::promise<void> aboutToWait;
    std::thread late([&] {
        aboutToWait.get_future().wait();
        this->owner_.Set(other);
    });
    aboutToWait.set_value();
    EXPECT_EQ(this->reader_.WaitForChange(zero, -1), other);
    late.join();
}

// Several threads wait on one value (as hosts wait on a socket's Listening() or a camera's
// connection state): each Set wakes one of them, however quickly the Sets follow each other.
TYPED_TEST(SmartHandlerTest, WithTwoWaitersTwoSetsWakeBothAndOneSetWakesExactlyOne)
{
    const TypeParam zero{};
    for (int sets : {2, 1}) {
        SCOPED_TRACE(sets);
        std::atomic<int> woken{0};
        std::vector<std::thread> waiters;
        for (int i = 0; i < 2; ++i)
            waiters.emplace_back([&] {
                this->reader_.WaitForChange(zero, -1);
                woken.fetch_add(1);
            });
        ASSERT_TRUE(Eventually([&] { return this->handler_.Waiters() == 2; }));
        for (int i = 0; i < sets; ++i)
            this->owner_.Set(zero);
        EXPECT_TRUE(Eventually([&] { return woken.load() == sets; }));
        EXPECT_EQ(this->handler_.Waiters(), 2 - sets);   // the other one is still waiting
        EXPECT_EQ(woken.load(), sets);
        while (woken.load() < 2) {   // release the rest, so that no thread is left behind
            if (this->handler_.Waiters() > 0)
                this->owner_.Set(zero);
            std::this_thread::yield();
        }
        for (std::thread& waiter : waiters)
            waiter.join();
        this->reader_.WaitForChange(zero, 0);   // drop a signal the release may have left
    }
}

// Counts calls of its subscription.
struct UpdateCounter
{
    void OnUpdated() { ++calls; }
    int calls = 0;
};

TYPED_TEST(SmartHandlerTest, SetNeverFiresTheUpdatedPublisher)
{
    UpdateCounter counter;
    ASSERT_NE(this->reader_.Updated(), nullptr);
    EXPECT_GT(this->reader_.Updated()->Add(new EventInfo<UpdateCounter>(&counter, &UpdateCounter::OnUpdated)), 0);
    this->owner_.Set(Values<TypeParam>::Other());
    this->owner_.Set(TypeParam{});
    EXPECT_EQ(counter.calls, 0);
}

} // namespace
