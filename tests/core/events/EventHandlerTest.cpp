#include "core/events/EventHandler.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <functional>
#include <future>
#include <latch>
#include <memory>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "core/events/EventInfo.h"
#include "support/common/ErrorReportProbe.h"
#include "support/common/Eventually.h"

using VexaCore::EventHandler;
using VexaCore::EventInfo;
using VexaCore::IEventInfo;
using VexaTest::ErrorReportProbe;
using VexaTest::Eventually;

namespace {

// A subscriber that records, in one shared journal, which of its members ran.
class Recorder
{
public:
    Recorder(std::vector<std::string>& journal, std::string name) : journal_(journal), name_(std::move(name)) {}
    void OnEvent() { journal_.push_back(name_); }
    void ThrowsStd() { throw std::runtime_error("subscriber failed"); }
    void ThrowsInt() { throw 42; }

private:
    std::vector<std::string>& journal_;
    std::string name_;
};

// Shared bookkeeping of counted subscriptions: which are alive, which were called after their
// deletion (never allowed), and how often each was deleted.
struct Ledger
{
    explicit Ledger(size_t capacity) : deletions(capacity), fires(capacity) {}
    std::vector<std::atomic<int>> deletions;
    std::vector<std::atomic<int>> fires;
    std::atomic<int> firedAfterDeletion{0};

    int Deleted(int slot) const { return deletions[static_cast<size_t>(slot)].load(); }
    int Fired(int slot) const { return fires[static_cast<size_t>(slot)].load(); }
    int FiredAfterDeletion() const { return firedAfterDeletion.load(); }
};

// A subscription written by hand, as a host may write one: its own id, an IsTheSameAs answer
// of choice, an optional action while firing, and a record of its deletion.
class CountedInfo : public IEventInfo
{
public:
    CountedInfo(Ledger& ledger, int slot, int id, bool matches = false)
        : ledger_(ledger), slot_(slot), id_(id), matches_(matches)
    {
    }
    ~CountedInfo() override { ledger_.deletions[static_cast<size_t>(slot_)]++; }

    void Fire() override
    {
        if (ledger_.deletions[static_cast<size_t>(slot_)].load() != 0)
            ledger_.firedAfterDeletion++;
        ledger_.fires[static_cast<size_t>(slot_)]++;
        if (onFire)
            onFire();
    }
    bool IsTheSameAs(IEventInfo*) const override { return matches_; }
    int GetID() const override { return id_; }

    std::function<void()> onFire;

private:
    Ledger& ledger_;
    int slot_;
    int id_;
    bool matches_;
};

TEST(EventHandlerFire, RunsSubscriptionsInOrderOfAdditionAndNothingWhenEmpty)
{
    EventHandler publisher;
    publisher.Fire();   // no subscriptions: nothing to do

    std::vector<std::string> journal;
    Recorder a(journal, "a"), b(journal, "b"), c(journal, "c");
    int idA = publisher.Add(new EventInfo<Recorder>(&a, &Recorder::OnEvent));
    int idB = publisher.Add(new EventInfo<Recorder>(&b, &Recorder::OnEvent));
    int idC = publisher.Add(new EventInfo<Recorder>(&c, &Recorder::OnEvent));
    EXPECT_EQ(idB, idA + 1);
    EXPECT_EQ(idC, idB + 1);

    publisher.Fire();
    publisher.Fire();
    EXPECT_EQ(journal, (std::vector<std::string>{"a", "b", "c", "a", "b", "c"}));
}

// A subscriber that throws, whatever it throws, costs one report and does not stop the others.
class EventHandlerThrowingSubscriber : public ::testing::TestWithParam<void (Recorder::*)()>
{};

TEST_P(EventHandlerThrowingSubscriber, IsReportedOnceAndTheNextStillRuns)
{
    ErrorReportProbe reports;
    std::vector<std::string> journal;
    Recorder first(journal, "first"), thrower(journal, "thrower"), third(journal, "third");
    EventHandler publisher;
    publisher.Add(new EventInfo<Recorder>(&first, &Recorder::OnEvent));
    publisher.Add(new EventInfo<Recorder>(&thrower, GetParam()));
    publisher.Add(new EventInfo<Recorder>(&third, &Recorder::OnEvent));

    EXPECT_NO_THROW(publisher.Fire());
    EXPECT_EQ(journal, (std::vector<std::string>{"first", "third"}));
    EXPECT_EQ(reports.Count("EventInfo-Fire"), 1);
    EXPECT_EQ(reports.Total(), 1);
}

INSTANTIATE_TEST_SUITE_P(StdAndNonStd, EventHandlerThrowingSubscriber,
                         ::testing::Values(&Recorder::ThrowsStd, &Recorder::ThrowsInt),
                         [](const auto& info) { return info.index == 0 ? "StdException" : "Int"; });

TEST(EventHandlerFire, NullSubscriberOrMemberIsANoOp)
{
    ErrorReportProbe reports;
    std::vector<std::string> journal;
    Recorder after(journal, "after");
    EventHandler publisher;
    publisher.Add(new EventInfo<Recorder>(nullptr, &Recorder::OnEvent));
    publisher.Add(new EventInfo<Recorder>(&after, nullptr));
    publisher.Add(new EventInfo<Recorder>(&after, &Recorder::OnEvent));
    publisher.Fire();
    EXPECT_EQ(journal, std::vector<std::string>{"after"});
    EXPECT_EQ(reports.Total(), 0);
}

TEST(EventHandlerOwnership, RemoveByIdKeepsTheOthersInOrderAndDeletesOnce)
{
    std::vector<std::string> journal;
    Recorder a(journal, "a"), b(journal, "b"), c(journal, "c");
    Ledger ledger(1);
    EventHandler publisher;
    publisher.Add(new EventInfo<Recorder>(&a, &Recorder::OnEvent));
    int middle = publisher.Add(new CountedInfo(ledger, 0, 7000));
    publisher.Add(new EventInfo<Recorder>(&c, &Recorder::OnEvent));
    ASSERT_EQ(middle, 7000);

    publisher.Remove(middle);
    EXPECT_EQ(ledger.Deleted(0), 1);
    EXPECT_EQ(publisher.Count(), 2);
    publisher.Remove(middle);   // already gone: nothing happens
    publisher.Remove(-5);
    EXPECT_EQ(ledger.Deleted(0), 1);
    EXPECT_EQ(publisher.Count(), 2);

    publisher.Fire();
    EXPECT_EQ(journal, (std::vector<std::string>{"a", "c"}));
    EXPECT_EQ(ledger.Fired(0), 0);
}

TEST(EventHandlerOwnership, RemoveBySubscriptionTakesOnlyTheFirstThatMatches)
{
    std::vector<std::string> journal;
    Recorder a(journal, "a");
    Ledger ledger(3);
    EventHandler publisher;
    publisher.Add(new EventInfo<Recorder>(&a, &Recorder::OnEvent));
    publisher.Add(new CountedInfo(ledger, 0, 1, /*matches=*/false));
    publisher.Add(new CountedInfo(ledger, 1, 2, /*matches=*/true));
    publisher.Add(new CountedInfo(ledger, 2, 3, /*matches=*/true));

    // A member-function subscription never matches, not even itself.
    EventInfo<Recorder> probe(&a, &Recorder::OnEvent);
    EXPECT_FALSE(probe.IsTheSameAs(&probe));

    publisher.Remove(&probe);
    EXPECT_EQ(publisher.Count(), 3);
    EXPECT_EQ(ledger.Deleted(1), 1);   // the first subscription that answered true
    EXPECT_EQ(ledger.Deleted(2), 0);
    EXPECT_EQ(ledger.Deleted(0), 0);

    publisher.Fire();
    EXPECT_EQ(journal, std::vector<std::string>{"a"});
    EXPECT_EQ(ledger.Fired(0), 1);
    EXPECT_EQ(ledger.Fired(2), 1);
}

TEST(EventHandlerOwnership, DestructionDeletesWhatIsLeftAndNullIsNeverAdded)
{
    Ledger ledger(3);
    {
        EventHandler publisher;
        EXPECT_EQ(publisher.Add(nullptr), 0);
        EXPECT_EQ(publisher.Count(), 0);
        for (int i = 0; i < 3; ++i)
            publisher.Add(new CountedInfo(ledger, i, 10 + i));
        publisher.Remove(11);
        EXPECT_EQ(ledger.Deleted(1), 1);
    }
    for (int i = 0; i < 3; ++i)
        EXPECT_EQ(ledger.Deleted(i), 1) << i;
}

TEST(EventHandlerChangesDuringFire, SelfRemovalIsDeletedOnlyAfterTheFireEnds)
{
    Ledger ledger(2);
    EventHandler publisher;
    auto* self = new CountedInfo(ledger, 0, 1);
    int deletionsSeenInside = -1;
    self->onFire = [&] {
        publisher.Remove(1);
        deletionsSeenInside = ledger.Deleted(0);
    };
    publisher.Add(self);
    publisher.Add(new CountedInfo(ledger, 1, 2));

    publisher.Fire();
    EXPECT_EQ(deletionsSeenInside, 0);
    EXPECT_EQ(ledger.Deleted(0), 1);
    EXPECT_EQ(ledger.Fired(1), 1);   // the one behind it still ran

    publisher.Fire();
    EXPECT_EQ(ledger.Fired(0), 1);
    EXPECT_EQ(ledger.Fired(1), 2);
    EXPECT_EQ(ledger.FiredAfterDeletion(), 0);
}

TEST(EventHandlerChangesDuringFire, RemovingTheNextSkipsItAndDeletesItAfterwards)
{
    Ledger ledger(3);
    EventHandler publisher;
    auto* first = new CountedInfo(ledger, 0, 1);
    first->onFire = [&] { publisher.Remove(2); };
    publisher.Add(first);
    publisher.Add(new CountedInfo(ledger, 1, 2));
    publisher.Add(new CountedInfo(ledger, 2, 3));

    publisher.Fire();
    EXPECT_EQ(ledger.Fired(1), 0);
    EXPECT_EQ(ledger.Fired(2), 1);
    EXPECT_EQ(ledger.Deleted(1), 1);
    EXPECT_EQ(ledger.FiredAfterDeletion(), 0);
}

TEST(EventHandlerChangesDuringFire, AnAddTakesEffectFromTheNextFire)
{
    Ledger ledger(2);
    EventHandler publisher;
    auto* adder = new CountedInfo(ledger, 0, 1);
    bool added = false;
    adder->onFire = [&] {
        if (!added)
            publisher.Add(new CountedInfo(ledger, 1, 2));
        added = true;
    };
    publisher.Add(adder);

    publisher.Fire();
    EXPECT_EQ(ledger.Fired(1), 0);
    publisher.Fire();
    EXPECT_EQ(ledger.Fired(1), 1);
}

// A Fire on one thread is inside a subscription while another thread removes it: the removal
// returns only after the call has returned, and the subscription is deleted by then, so the
// remover may free the subscriber at once.
TEST(EventHandlerRemovalWaits, RemovalFromAnotherThreadWaitsForTheRunningFire)
{
    Ledger ledger(1);
    EventHandler publisher;
    auto* held = new CountedInfo(ledger, 0, 1);
    std::latch inside(1);
    std::atomic<bool> returning{false};
    held->onFire = [&] {
        inside.count_down();
        // Stays inside until the removal has unlinked it, as a slow subscriber would.
        EXPECT_TRUE(Eventually([&] { return publisher.Count() == 0; }));
        returning.store(true);
    };
    publisher.Add(held);

    std::thread firing([&] { publisher.Fire(); });
    inside.wait();
    publisher.Remove(1);
    EXPECT_TRUE(returning.load()) << "Remove returned while the subscriber still ran";
    EXPECT_EQ(ledger.Deleted(0), 1);
    firing.join();
    EXPECT_EQ(ledger.Deleted(0), 1);
    EXPECT_EQ(ledger.FiredAfterDeletion(), 0);
}

// The subscriber is blocked in its call on the firing thread; a third thread removes it and
// frees what it points to as soon as Remove returns.
TEST(EventHandlerRemovalWaits, AThirdThreadRemovingABlockedSubscriberWaitsUntilItsCallReturns)
{
    Ledger ledger(1);
    EventHandler publisher;
    auto subscriberState = std::make_unique<int>(0);
    int* state = subscriberState.get();
    auto* held = new CountedInfo(ledger, 0, 1);
    std::latch inside(1);
    std::latch release(1);
    std::atomic<bool> returned{false};
    held->onFire = [&] {
        inside.count_down();
        release.wait();
        *state = 1;   // the subscriber's last touch of its own memory (ASan sees a freed one)
        returned.store(true);
    };
    publisher.Add(held);

    std::thread firing([&] { publisher.Fire(); });
    inside.wait();
    std::atomic<bool> callHadReturned{false};
    std::atomic<int> deletedAtReturn{-1};
    std::thread remover([&] {
        publisher.Remove(1);
        callHadReturned.store(returned.load());
        deletedAtReturn.store(ledger.Deleted(0));
        subscriberState.reset();   // what a host does next: free the subscriber
    });
    // Unlinked under the publisher's lock, after which the remover can only be waiting.
    ASSERT_TRUE(Eventually([&] { return publisher.Count() == 0; }));
    release.count_down();
    remover.join();
    firing.join();
    EXPECT_TRUE(callHadReturned.load());
    EXPECT_EQ(deletedAtReturn.load(), 1);
    EXPECT_EQ(ledger.FiredAfterDeletion(), 0);
}

// Only the call of the removed subscription is waited for: another one that is blocked does
// not hold the removal up, and a subscriber removing another from inside its own call never
// waits (not even for a call of that other one on a different thread).
TEST(EventHandlerRemovalWaits, RemovalWaitsForNoOtherCall)
{
    Ledger ledger(4);
    EventHandler publisher;
    auto* idle = new CountedInfo(ledger, 1, 2);
    auto* blocked = new CountedInfo(ledger, 0, 1);
    std::atomic<int> blockedEntries{0};
    std::latch inside(1);
    std::latch release(1);
    blocked->onFire = [&] {
        if (blockedEntries.fetch_add(1) > 0)
            return;   // only the first Fire is held inside
        inside.count_down();
        release.wait();
    };
    publisher.Add(idle);
    publisher.Add(blocked);
    publisher.Add(new CountedInfo(ledger, 2, 3));

    std::thread firing([&] { publisher.Fire(); });
    inside.wait();
    std::future<void> removal = std::async(std::launch::async, [&] { publisher.Remove(2); });
    EXPECT_EQ(removal.wait_for(std::chrono::seconds(5)), std::future_status::ready)
        << "the removal of an idle subscription waited for another one";
    EXPECT_EQ(ledger.Deleted(1), 1);

    // A second Fire, on a thread of its own, reaches a subscriber that removes the one still
    // blocked on the first thread: that removal returns at once, and the blocked call deletes
    // the subscription when it returns.
    auto* remover = new CountedInfo(ledger, 3, 4);
    std::atomic<int> deletedSeenInside{-1};
    remover->onFire = [&] {
        publisher.Remove(1);
        deletedSeenInside.store(ledger.Deleted(0));
    };
    publisher.Add(remover);
    std::future<void> nested = std::async(std::launch::async, [&] { publisher.Fire(); });
    EXPECT_EQ(nested.wait_for(std::chrono::seconds(5)), std::future_status::ready)
        << "a removal from inside a Fire waited";
    EXPECT_EQ(deletedSeenInside.load(), 0);
    release.count_down();
    firing.join();
    nested.get();
    EXPECT_EQ(ledger.Deleted(0), 1);
    EXPECT_EQ(ledger.Fired(2), 2);
    EXPECT_EQ(ledger.FiredAfterDeletion(), 0);
}

TEST(EventHandlerChangesDuringFire, ConcurrentAddRemoveAndFireStayConsistent)
{
    constexpr int Rounds = 10000;
    Ledger ledger(Rounds + 1);
    EventHandler publisher;
    publisher.Add(new CountedInfo(ledger, Rounds, -1));   // one that stays throughout

    std::latch start(2);
    std::atomic<bool> done{false};
    std::thread firer([&] {
        start.arrive_and_wait();
        do
            publisher.Fire();
        while (!done.load());
    });
    std::thread changer([&] {
        start.arrive_and_wait();
        for (int i = 0; i < Rounds; ++i) {
            publisher.Add(new CountedInfo(ledger, i, i + 1));
            if (i % 2 == 1) {
                publisher.Remove(i);       // the one added before
                publisher.Remove(i + 1);   // and this one
            }
        }
        done.store(true);
    });
    changer.join();
    firer.join();

    EXPECT_EQ(publisher.Count(), 1);
    for (int i = 0; i < Rounds; ++i)
        ASSERT_EQ(ledger.Deleted(i), 1) << i;
    EXPECT_EQ(ledger.Deleted(Rounds), 0);
    EXPECT_EQ(ledger.FiredAfterDeletion(), 0);
    EXPECT_GT(ledger.Fired(Rounds), 0);
}

} // namespace
