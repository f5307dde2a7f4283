#include "core/containers/OwnedEntryList.h"

#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

using VexaCore::OwnedEntryList;

namespace {

// An entry that records its calls and its deletion, matches entries of the same name, and may
// add another entry to its list while it is handled.
struct Entry
{
    Entry(std::string n, std::vector<std::string>* l) : name(std::move(n)), log(l) {}
    ~Entry() { log->push_back("~" + name); }

    bool IsTheSameAs(const Entry* other) const { return other != nullptr && other->name == name; }
    void Handle(int value)
    {
        log->push_back(name + std::to_string(value));
        if (addOnHandle != nullptr) {
            addOnHandle->Add(new Entry(name + "+", log));
            addOnHandle = nullptr;
        }
    }

    std::string name;
    std::vector<std::string>* log;
    OwnedEntryList<Entry>* addOnHandle = nullptr;
};

TEST(OwnedEntryList, HandlesInOrderAndDeletesWhatItRemovesAndWhatItHolds)
{
    std::vector<std::string> log;
    {
        OwnedEntryList<Entry> list;
        list.Add(new Entry("a", &log));
        list.Add(nullptr);
        list.Add(new Entry("b", &log));
        list.Add(new Entry("b", &log));
        EXPECT_EQ(list.Count(), 3);

        list.HandleAll(1);
        EXPECT_EQ(log, (std::vector<std::string>{"a1", "b1", "b1"}));

        // The first match goes, and only it; the probe stays the caller's.
        log.clear();
        Entry probe("b", &log);
        list.Remove(&probe);
        EXPECT_EQ(log, std::vector<std::string>{"~b"});
        EXPECT_EQ(list.Count(), 2);
        Entry stranger("c", &log);
        list.Remove(&stranger);
        EXPECT_EQ(list.Count(), 2);
        log.clear();
    }
    // The probes (declared last) go first, then the list's own entries.
    EXPECT_EQ(log, (std::vector<std::string>{"~c", "~b", "~a", "~b"}));
}

TEST(OwnedEntryList, AnEntryAddedDuringTheWalkIsHandledInTheSameWalk)
{
    std::vector<std::string> log;
    OwnedEntryList<Entry> list;
    Entry* first = new Entry("a", &log);
    first->addOnHandle = &list;
    list.Add(first);
    list.Add(new Entry("b", &log));

    list.HandleAll(7);
    EXPECT_EQ(log, (std::vector<std::string>{"a7", "b7", "a+7"}));
    EXPECT_EQ(list.Count(), 3);
}

}   // namespace
