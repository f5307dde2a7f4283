/*
 * Checks the deferred call objects, which bundle an object, a member function and up to two
 * arguments so that Invoke can make the call later. Part is the target: its members write to
 * journals or return values, which shows what arrived and what came back. The tests cover
 * arguments kept from the time of building, results passed through, and null objects or members
 * that turn Invoke into a no-op yielding zero.
 */
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "core/deferred/Action.h"
#include "core/deferred/Action1.h"
#include "core/deferred/Action2.h"
#include "core/deferred/Task.h"
#include "core/deferred/Task1.h"
#include "core/deferred/Task2.h"

using namespace VexaCore;

namespace {

// A camera part as the deferred calls meet it: members with none, one or two arguments, by
// value and by const reference, const and not.
class Part
{
public:
    void DoReset() { journal.push_back("reset"); }
    void DoName(std::string name)
    {
        journal.push_back("name " + name);
        name += " (changed by the member)";   // its own copy only
    }
    void DoPair(const std::string& key, int value) { journal.push_back(key + "=" + std::to_string(value)); }
    // Being const, this can only write to the mutable journal; it shows that the action classes
    // also accept const members.
    void DoLog(const std::string& text) const { constJournal.push_back(text); }

    int DoCount() { return static_cast<int>(journal.size()); }
    bool DoIsEven(const int& value) const { return value % 2 == 0; }
    float DoScale(float value) { return value * 2.0f; }
    int DoReadPair(int* first, int* second)
    {
        *first = 12;
        *second = -40;
        return 0;
    }

    std::vector<std::string> journal;
    mutable std::vector<std::string> constJournal;
};

TEST(DeferredCall, ActionsPassTheArgumentsStoredWhenBuilt)
{
    Part part;
    std::string name = "gain";
    std::unique_ptr<IAction> reset(new Action<Part>(&part, &Part::DoReset));
    std::unique_ptr<IAction> rename(new Action1<Part, std::string>(&part, &Part::DoName, name));
    std::unique_ptr<IAction> pair(new Action2<Part, std::string, int>(&part, &Part::DoPair, "bin", 2));
    std::unique_ptr<IAction> log(new Action1<Part, std::string>(&part, &Part::DoLog, "const member"));
    // The stored copy must still say "gain", so this change may not show in the journal.
    name = "changed after building";

    reset->Invoke();
    rename->Invoke();
    rename->Invoke();   // the stored argument is passed again, unchanged
    pair->Invoke();
    log->Invoke();
    EXPECT_EQ(part.journal, (std::vector<std::string>{"reset", "name gain", "name gain", "bin=2"}));
    EXPECT_EQ(part.constJournal, std::vector<std::string>{"const member"});
}

TEST(DeferredCall, TasksReturnTheMembersResult)
{
    Part part;
    // Three entries make DoCount return 3, a result that cannot be mistaken for the zero of a call
    // not made.
    part.journal = {"a", "b", "c"};
    EXPECT_EQ((Task<Part, int>(&part, &Part::DoCount).Invoke()), 3);
    EXPECT_TRUE((Task1<Part, bool, int>(&part, &Part::DoIsEven, 4).Invoke()));
    EXPECT_FALSE((Task1<Part, bool, int>(&part, &Part::DoIsEven, 5).Invoke()));
    // 1.25 and 2.5 are exact in binary, so comparing floats for equality is sound here.
    EXPECT_EQ((Task1<Part, float, float>(&part, &Part::DoScale, 1.25f).Invoke()), 2.5f);

    // Two readings handed back through stored pointers.
    int first = 0;
    int second = 0;
    // The task stores the pointers themselves, so first and second must outlive the Invoke call.
    Task2<Part, int, int*, int*> read(&part, &Part::DoReadPair, &first, &second);
    EXPECT_EQ(read.Invoke(), 0);
    EXPECT_EQ(first, 12);
    EXPECT_EQ(second, -40);
}

// The arguments are picked so that a real call would show: DoIsEven(4) would give true and
// DoScale(3) would give 6, while false and 0 are expected.
TEST(DeferredCall, ANullObjectCallsNothingAndYieldsZero)
{
    Part* none = nullptr;
    int first = 5;
    int second = 6;
    Action<Part>(none, &Part::DoReset).Invoke();
    Action2<Part, std::string, int>(none, &Part::DoPair, "x", 1).Invoke();
    EXPECT_FALSE((Task1<Part, bool, int>(none, &Part::DoIsEven, 4).Invoke()));
    EXPECT_EQ((Task<Part, int>(none, &Part::DoCount).Invoke()), 0);
    EXPECT_EQ((Task1<Part, float, float>(none, &Part::DoScale, 3.0f).Invoke()), 0.0f);
    EXPECT_EQ((Task2<Part, int, int*, int*>(none, &Part::DoReadPair, &first, &second).Invoke()), 0);
    // DoReadPair would have written 12 and -40; the old values prove that nothing went through the
    // pointers.
    EXPECT_EQ(first, 5);
    EXPECT_EQ(second, 6);

    // A null member is treated the same way.
    Part part;
    // Here the object is valid and only the member is missing, so the check has to cover both
    // pointers.
    EXPECT_EQ((Task<Part, int>(&part, nullptr).Invoke()), 0);
    Action<Part>(&part, nullptr).Invoke();
    EXPECT_TRUE(part.journal.empty());
}

} // namespace
