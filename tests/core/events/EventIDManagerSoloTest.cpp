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

// In a fresh process the counter starts at 0, so the first subscription built has id 1.
TEST(EventIDManagerFreshProcess, FirstSubscriptionHasIdOneAndTheNextTwo)
{
    ASSERT_EQ(EventIDManager::Counter.load(), 0);
    Subscriber subscriber;
    EventHandler publisher;
    EXPECT_EQ(publisher.Add(new EventInfo<Subscriber>(&subscriber, &Subscriber::OnEvent)), 1);
    EXPECT_EQ(publisher.Add(new EventInfo<Subscriber>(&subscriber, &Subscriber::OnEvent)), 2);
}

} // namespace
