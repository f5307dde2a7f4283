/*
 * Checks that the handle generator gives out consecutive numbers as pointer values, beginning one
 * past its start, and that threads drawing from one generator together get no number twice.
 */
#include "camera/managers/CorvanHandleGenerator.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <set>
#include <thread>
#include <vector>

namespace {

using VexaCore::CorvanHandleGenerator;

// The handle is a pointer whose value is the number itself, so it is cast back rather than
// followed.
int64_t Number(void* handle)
{
    return static_cast<int64_t>(reinterpret_cast<intptr_t>(handle));
}

TEST(CorvanHandleGeneratorTest, HandlesCountUpFromTheOneAfterTheStart)
{
    struct Row
    {
        const char* name;
        int start;   // -1: the default
        std::vector<int64_t> expected;
    };
    const std::vector<Row> rows = {
        {"the default start", -1, {101, 102, 103}},
        {"a start of 0", 0, {1, 2, 3}},
        {"a start of 5000", 5000, {5001, 5002, 5003}},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        CorvanHandleGenerator generator =
            row.start < 0 ? CorvanHandleGenerator() : CorvanHandleGenerator(row.start);
        std::vector<int64_t> handles;
        for (size_t i = 0; i < row.expected.size(); ++i)
            handles.push_back(Number(generator.GetNext()));
        EXPECT_EQ(handles, row.expected);
    }
}

TEST(CorvanHandleGeneratorTest, ThreadsSharingAGeneratorNeverGetTheSameHandle)
{
    constexpr int Threads = 4;
    constexpr int PerThread = 2000;
    CorvanHandleGenerator generator;
    std::vector<std::vector<int64_t>> taken(Threads);
    std::vector<std::thread> threads;
    for (int t = 0; t < Threads; ++t) {
        // Each thread writes only to its own vector, and taken has its full size beforehand so no
        // element moves; the generator alone is contended.
        threads.emplace_back([&generator, &mine = taken[t]] {
            for (int i = 0; i < PerThread; ++i)
                mine.push_back(Number(generator.GetNext()));
        });
    }
    for (std::thread& thread : threads)
        thread.join();

    std::set<int64_t> all;
    for (const std::vector<int64_t>& mine : taken)
        all.insert(mine.begin(), mine.end());
    // Every number from 101 on, each once.
    ASSERT_EQ(all.size(), static_cast<size_t>(Threads * PerThread));
    // With 4 times 2000 draws, 8000 distinct numbers between 101 and 8100 fill that range, so
    // these two ends also prove that none was skipped.
    EXPECT_EQ(*all.begin(), 101);
    EXPECT_EQ(*all.rbegin(), 100 + Threads * PerThread);
}

}   // namespace
