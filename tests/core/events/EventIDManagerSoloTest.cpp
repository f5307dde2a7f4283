#include "core/events/EventIDManager.h"

#include <gtest/gtest.h>

#include "core/events/EventHandler.h"
#include "core/events/EventInfo.h"

using VexaCore::EventHandler;
using VexaCore::EventIDManager;
using VexaCore::EventInfo;

namespace {

struct Subscriber
{
    void OnEvent() {}
};

struct FirstIds
{
    int counterAtStart;
    int first;
    int second;
};

// Builds the process's first two subscriptions. Run once, so that the binary may repeat its
// tests in one process (--gtest_repeat) and every repetition checks the same first ids.
FirstIds BuildTheFirstTwo()
{
    FirstIds ids{EventIDManager::Counter.load(), 0, 0};
    Subscriber subscriber;
    EventHandler publisher;
    ids.first = publisher.Add(new EventInfo<Subscriber>(&subscriber, &Subscriber::OnEvent));
    ids.second = publisher.Add(new EventInfo<Subscriber>(&subscriber, &Subscriber::OnEvent));
    return ids;
}

// In a fresh process the counter starts at 0, so the first subscription built has id 1.
TEST(EventIDManagerFreshProcess, FirstSubscriptionHasIdOneAndTheNextTwo)
{
    static const FirstIds ids = BuildTheFirstTwo();
    EXPECT_EQ(ids.counterAtStart, 0);
    EXPECT_EQ(ids.first, 1);
    EXPECT_EQ(ids.second, 2);
}

} // namespace
