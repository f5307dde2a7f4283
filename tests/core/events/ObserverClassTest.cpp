#include "core/events/ObserverClass.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/events/EventHandler.h"
#include "core/events/EventInfo.h"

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

} // namespace
