#include "core/containers/VexaList.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>

using VexaCore::IVexaList;
using VexaCore::VexaList;

namespace {

// Readers only ever see the interface.
int SumThroughInterface(const IVexaList<int>& list)
{
    int sum = 0;
    for (int i = 0; i < list.Count(); ++i)
        sum += list.At(i);
    return sum;
}

TEST(VexaList, KeepsOrderOfAdditionAcrossErase)
{
    VexaList<int> list;
    EXPECT_EQ(list.Count(), 0);
    list.Add(10);
    list.Add(20);
    list.Add(30);
    list.RemoveAt(0);
    ASSERT_EQ(list.Count(), 2);
    EXPECT_EQ(list.Get(0), 20);
    EXPECT_EQ(list.Get(1), 30);

    list.Add(40);
    list.RemoveAt(1);   // from the middle: the one behind moves down
    EXPECT_EQ(list.Get(1), 40);
    EXPECT_EQ(SumThroughInterface(list), 60);

    list.At(0) = 5;   // At gives the element itself
    EXPECT_EQ(list.Get(0), 5);

    list.Clear();
    EXPECT_EQ(list.Count(), 0);
}

TEST(VexaList, NeverDeletesWhatItsElementsPointTo)
{
    auto kept = std::make_unique<std::string>("kept");
    auto cleared = std::make_unique<std::string>("cleared");
    auto erased = std::make_unique<std::string>("erased");
    {
        VexaList<std::string*> list;
        list.Add(kept.get());
        list.Add(erased.get());
        list.RemoveAt(1);
        list.Add(cleared.get());
        list.Clear();
        list.Add(kept.get());
    }
    // Still alive and intact (ASan would report a double free when the owners go).
    EXPECT_EQ(*kept, "kept");
    EXPECT_EQ(*cleared, "cleared");
    EXPECT_EQ(*erased, "erased");
}

} // namespace
