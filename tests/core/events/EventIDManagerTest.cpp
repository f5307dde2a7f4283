/*
 * Checks that subscription ids come from one process-wide counter, whether building an EventInfo
 * draws them or a direct CreateID call does. Both tests read the counter first and expect ids
 * relative to it, so ids drawn earlier in the process don't matter, but nothing else may draw
 * while a test runs.
 */
#include "core/events/EventIDManager.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <latch>
#include <thread>
#include <vector>

#include "core/events/EventInfo.h"

using VexaCore::EventIDManager;
using VexaCore::EventInfo;

namespace {

struct Subscriber
{
    void OnEvent() {}
};

TEST(EventIDManager, SubscriptionsDrawConsecutiveIdsInOrderOfBuilding)
{
    Subscriber subscriber;
    int before = EventIDManager::Counter.load();
    EventInfo<Subscriber> first(&subscriber, &Subscriber::OnEvent);
    EventInfo<Subscriber> second(&subscriber, &Subscriber::OnEvent);
    EXPECT_EQ(first.GetID(), before + 1);
    EXPECT_EQ(second.GetID(), before + 2);
    EXPECT_EQ(EventIDManager::CreateID(), before + 3);
    EXPECT_EQ(EventIDManager::Counter.load(), before + 3);
}

TEST(EventIDManager, IdsStayUniqueWhenManyThreadsDrawAtOnce)
{
    constexpr int kThreads = 8;
    constexpr int kPerThread = 1000;
    int before = EventIDManager::Counter.load();
    // Sized before the threads start, and each thread appends only to its own inner vector, so no
    // lock is needed.
    std::vector<std::vector<int>> drawn(kThreads);
    // Holds every thread until all eight have arrived, so that their draws overlap.
    std::latch start(kThreads);
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t) {
        threads.emplace_back([&, t] {
            start.arrive_and_wait();
            for (int i = 0; i < kPerThread; ++i)
                drawn[static_cast<size_t>(t)].push_back(EventIDManager::CreateID());
        });
    }
    for (auto& thread : threads)
        thread.join();

    std::vector<int> all;
    for (const auto& ids : drawn) {
        // Each thread sees its own ids rising.
        EXPECT_TRUE(std::is_sorted(ids.begin(), ids.end()));
        all.insert(all.end(), ids.begin(), ids.end());
    }
    std::sort(all.begin(), all.end());
    // Sorting put equal ids side by side. With 8000 distinct ids, a first of before + 1 and a last
    // of before + 8000 leave no gap.
    EXPECT_EQ(std::adjacent_find(all.begin(), all.end()), all.end());
    EXPECT_EQ(all.front(), before + 1);
    EXPECT_EQ(all.back(), before + kThreads * kPerThread);
    EXPECT_EQ(EventIDManager::Counter.load(), before + kThreads * kPerThread);
}

} // namespace
