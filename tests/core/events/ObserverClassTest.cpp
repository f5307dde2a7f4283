#include "core/events/ObserverClass.h"

#include <gtest/gtest.h>

#include <atomic>
#include <latch>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "core/events/EventHandler.h"
#include "core/events/EventInfo.h"
#include "support/common/Eventually.h"

using VexaCore::EventHandler;
using VexaCore::EventInfo;
using VexaCore::IEventHandler;
using VexaCore::IEventInfo;
using VexaCore::ObserverClass;

namespace {

// An observer as a camera part would be one: it follows events of publishers it does not own.
class Follower : public ObserverClass
{
public:
    explicit Follower(std::vector<std::string>& journal) : journal_(journal) {}

    int Follow(IEventHandler* publisher)
    {
        return Observe(publisher, new EventInfo<Follower>(this, &Follower::OnEvent));
    }
    int Follow(IEventHandler* publisher, IEventInfo* info) { return Observe(publisher, info); }
    int Records() const { return Observed().Count(); }

private:
    void OnEvent() { journal_.push_back("follower"); }
    std::vector<std::string>& journal_;
};

struct Bystander
{
    explicit Bystander(std::vector<std::string>& journal) : journal(journal) {}
    void OnEvent() { journal.push_back("bystander"); }
    std::vector<std::string>& journal;
};

TEST(ObserverClass, DestructionRemovesExactlyItsOwnSubscriptions)
{
    std::vector<std::string> journal;
    Bystander bystander(journal);
    EventHandler binning;
    EventHandler preview;
    binning.Add(new EventInfo<Bystander>(&bystander, &Bystander::OnEvent));
    {
        Follower follower(journal);
        EXPECT_GT(follower.Follow(&binning), 0);
        EXPECT_GT(follower.Follow(&preview), 0);
        EXPECT_EQ(follower.Records(), 2);
        binning.Fire();
        preview.Fire();
        EXPECT_EQ(journal, (std::vector<std::string>{"bystander", "follower", "follower"}));
    }
    EXPECT_EQ(binning.Count(), 1);
    EXPECT_EQ(preview.Count(), 0);
    journal.clear();
    binning.Fire();
    preview.Fire();
    EXPECT_EQ(journal, std::vector<std::string>{"bystander"});
}

// The publisher deleted one subscription already: the observer must not look into it again
// (ASan reports the use after free otherwise) and must leave the others alone.
TEST(ObserverClass, ASubscriptionRemovedEarlierIsNotTouchedAgain)
{
    std::vector<std::string> journal;
    Bystander bystander(journal);
    EventHandler publisher;
    {
        Follower follower(journal);
        int first = follower.Follow(&publisher);
        follower.Follow(&publisher);
        publisher.Remove(first);
        publisher.Add(new EventInfo<Bystander>(&bystander, &Bystander::OnEvent));
        EXPECT_EQ(publisher.Count(), 2);
    }
    EXPECT_EQ(publisher.Count(), 1);
    publisher.Fire();
    EXPECT_EQ(journal, std::vector<std::string>{"bystander"});
}

struct CountedDeletion : IEventInfo
{
    explicit CountedDeletion(int& deletions) : deletions(deletions) {}
    ~CountedDeletion() override { ++deletions; }
    void Fire() override {}
    bool IsTheSameAs(IEventInfo*) const override { return false; }
    int GetID() const override { return 99; }
    int& deletions;
};

TEST(ObserverClass, WithoutAPublisherTheSubscriptionIsDeletedAndNotRecorded)
{
    std::vector<std::string> journal;
    int deletions = 0;
    Follower follower(journal);
    EXPECT_EQ(follower.Follow(nullptr, new CountedDeletion(deletions)), 0);
    EXPECT_EQ(follower.Follow(nullptr, nullptr), 0);
    EXPECT_EQ(deletions, 1);
    EXPECT_EQ(follower.Records(), 0);
}

// An observer whose event fires on another thread while it is being destroyed: ending its
// subscriptions in its own destructor waits for the call that is inside it, so the members the
// call uses are still there when it runs.
class SlowFollower : public ObserverClass
{
public:
    SlowFollower(std::latch& inside, std::latch& release) : inside_(inside), release_(release) {}
    ~SlowFollower()
    {
        EndObserving();
        ended_ = true;
    }

    void Follow(IEventHandler* publisher)
    {
        Observe(publisher, new EventInfo<SlowFollower>(this, &SlowFollower::OnEvent));
    }
    static std::atomic<bool> sawEnded;

private:
    void OnEvent()
    {
        inside_.count_down();
        release_.wait();
        sawEnded.store(ended_);   // a member of the observer, read after the wait
    }
    std::latch& inside_;
    std::latch& release_;
    bool ended_ = false;
};

std::atomic<bool> SlowFollower::sawEnded{false};

TEST(ObserverClass, DestructionWaitsForAFireThatIsInsideItsSubscription)
{
    EventHandler publisher;
    std::latch inside(1);
    std::latch release(1);
    auto follower = std::make_unique<SlowFollower>(inside, release);
    follower->Follow(&publisher);
    std::thread firing([&] { publisher.Fire(); });
    inside.wait();

    std::thread destroying([&] { follower.reset(); });
    // Unlinked under the publisher's lock; from then on the destructor can only be waiting.
    ASSERT_TRUE(VexaTest::Eventually([&] { return publisher.Count() == 0; }));
    release.count_down();
    destroying.join();
    firing.join();
    EXPECT_FALSE(SlowFollower::sawEnded.load()) << "the destructor went on during the call";
    EXPECT_EQ(follower, nullptr);
}

} // namespace
