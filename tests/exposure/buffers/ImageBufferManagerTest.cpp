/*
 * Checks the double buffering of exposures: CreateBytes works on the back buffer, Switch makes
 * that buffer the current one, and Current() is what the host reads. A published image therefore
 * stays whole while the next one is written, and its block is reused only by the exposure after
 * that. The tests count allocations with a probe, follow the flips through the log, and make an
 * allocation fail to see that the published buffer is left alone. They use heap buffers, except
 * for one shared-memory manager in the last test.
 */
#include "exposure/buffers/ImageBufferManager.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "exposure/buffers/IImageBufferFileInfo.h"
#include "exposure/buffers/ImageBufferAllocator.h"
#include "support/common/ErrorReportProbe.h"
#include "support/common/RecordingLog.h"

using namespace VexaCore;

namespace {

// Compares the count first, so the loop never reads past the bytes the buffer says it has.
bool Filled(const IImageBuffer* buffer, unsigned char value, int bytes)
{
    if (buffer == nullptr || buffer->Bytes() == nullptr || buffer->NmrBytes() != bytes)
        return false;
    for (int i = 0; i < bytes; ++i)
        if (buffer->Bytes()[i] != value)
            return false;
    return true;
}

}   // namespace

TEST(ImageBufferManager, APublishedImageStaysIntactThroughTheNextExposureAndGoesAtTheOneAfter)
{
    VexaTest::RecordingLog log;
    ImageBufferManager manager;
    constexpr int Size = 4096;

    // Exposure 1 allocates and fills A, then switches.
    unsigned char* a = manager.CreateBytes(Size);
    ASSERT_NE(a, nullptr);
    // The new block is not visible to the host until Switch, so it can be filled without the host
    // seeing half an image.
    EXPECT_NE(manager.Current()->Bytes(), a);
    std::memset(a, 0xA1, Size);
    manager.Switch();
    // The line names the buffer that has become current. The first flip goes to the second, so a
    // new manager starts with the first one published.
    EXPECT_EQ(log.Lines().back(), "--Switch to Second");
    EXPECT_EQ(manager.Current()->Bytes(), a);

    // Exposure 2 writes the other block; A is still what the host reads.
    unsigned char* b = manager.CreateBytes(Size);
    ASSERT_NE(b, nullptr);
    EXPECT_NE(b, a);
    std::memset(b, 0xB2, Size);
    EXPECT_TRUE(Filled(manager.Current(), 0xA1, Size));
    manager.Switch();
    EXPECT_EQ(log.Lines().back(), "--Switch to First");
    EXPECT_EQ(manager.Current()->Bytes(), b);
    EXPECT_TRUE(Filled(manager.Current(), 0xB2, Size));

    // Exposure 3 gets A's block back without allocating; only now is A overwritten.
    ImageBufferAllocator::Probe probe;
    // Writing starts on A again here, so the host's pointer to A was good for one further exposure
    // and no longer.
    EXPECT_EQ(manager.CreateBytes(Size), a);
    // The probe counts from its own construction, so the blocks of A and B are not included.
    EXPECT_EQ(probe.Allocations(), 0);
    EXPECT_TRUE(Filled(manager.Current(), 0xB2, Size));
    EXPECT_EQ(log.Count("--Switch to"), 2u);
}

TEST(ImageBufferManager, ExposuresOfOneSizeAllocateOnlyTheTwoBlocks)
{
    VexaTest::RecordingLog log;
    ImageBufferAllocator::Probe probe;
    ImageBufferManager manager;
    for (int round = 0; round < 100; ++round) {
        ASSERT_NE(manager.CreateBytes(1000), nullptr);
        manager.Switch();
    }
    // Each buffer has 50 of the 100 rounds, but allocates only in its first.
    EXPECT_EQ(probe.Allocations(), 2);

    // Both blocks start at 1000 bytes and the rows alternate between them. Rows one and two grow
    // one block each to 2000; the rows after that fit, because asking for 500 does not shrink a
    // block.
    struct Row
    {
        const char* name;
        int bytes;
        long allocations;   // made by this round
    };
    const Row rows[] = {
        {"a larger image reallocates the back buffer only", 2000, 1},
        {"the other buffer reallocates when its turn comes", 2000, 1},
        {"a smaller image reuses the back buffer", 500, 0},
        {"and the other one", 500, 0},
        {"the large size again fits both blocks", 2000, 0},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        const unsigned char* published = manager.Current()->Bytes();
        // The probe's count runs on through the test, so each row is judged by the difference.
        const long before = probe.Allocations();
        ASSERT_NE(manager.CreateBytes(row.bytes), nullptr);
        EXPECT_EQ(probe.Allocations() - before, row.allocations);
        // The published buffer was not touched.
        EXPECT_EQ(manager.Current()->Bytes(), published);
        manager.Switch();
        // The count follows the request, not the block: 500 is reported although the block holds
        // 2000.
        EXPECT_EQ(manager.Current()->NmrBytes(), row.bytes);
    }
}

TEST(ImageBufferManager, AFailedAllocationIsReportedAnsweredNullAndTriedAgainNextTime)
{
    VexaTest::RecordingLog log;
    VexaTest::ErrorReportProbe reports;
    ImageBufferAllocator::Probe probe;
    ImageBufferManager manager;

    unsigned char* a = manager.CreateBytes(256);
    ASSERT_NE(a, nullptr);
    std::memset(a, 0x5A, 256);
    manager.Switch();

    // The back buffer has had no block so far, so the next CreateBytes must allocate and meets
    // this failure.
    probe.FailNext(1);
    EXPECT_EQ(manager.CreateBytes(256), nullptr);
    EXPECT_EQ(reports.Count("ImageBufferManager::CreateBytes"), 1);
    EXPECT_EQ(reports.Total(), 1);
    // The published image is untouched.
    EXPECT_TRUE(Filled(manager.Current(), 0x5A, 256));

    // The failed buffer is empty: publishing it shows no block, not a wild address.
    manager.Switch();
    EXPECT_EQ(manager.Current()->Bytes(), nullptr);
    EXPECT_EQ(manager.Current()->Pixels(), nullptr);
    EXPECT_EQ(manager.Current()->NmrBytes(), 0);
    // Flips back, so that the image of 256 bytes is current and the empty buffer is next in line
    // for the retry.
    manager.Switch();

    const long before = probe.Allocations();
    EXPECT_NE(manager.CreateBytes(256), nullptr);
    // One allocation shows that the retry really went to the empty buffer; the other has a block
    // of 256 bytes and would have reused it.
    EXPECT_EQ(probe.Allocations() - before, 1);
    EXPECT_EQ(reports.Total(), 1);
}

TEST(ImageBufferManager, ShutdownKeepsTheHeapBlocksAndBothBuffersHaveFileInfo)
{
    ImageBufferManager manager;
    unsigned char* a = manager.CreateBytes(64);
    manager.Switch();
    unsigned char* b = manager.CreateBytes(32);
    manager.Switch();
    manager.Shutdown();
    // Shutdown sets the count to 0 but frees no block, so a pointer the host still holds stays
    // valid while the manager lives.
    EXPECT_EQ(manager.Current()->Bytes(), b);
    EXPECT_EQ(manager.Current()->NmrBytes(), 0);
    manager.Switch();
    EXPECT_EQ(manager.Current()->Bytes(), a);
    EXPECT_TRUE(manager.Current()->Info()->HasFileInfo());
    EXPECT_STREQ(manager.Current()->Info()->FileName(), "");
}

TEST(ImageBufferManager, SetFromBytesAndSetFromFileActOnTheBackBufferThenSwitch)
{
    VexaTest::RecordingLog log;
    VexaTest::ErrorReportProbe reports;
    // The heap kind ignores both, but the flip and its line still come.
    ImageBufferManager heap;
    const char bytes[3] = {1, 2, 3};
    heap.SetFromBytes(3, bytes);
    EXPECT_EQ(log.Lines().back(), "--Switch to Second");
    // A call that changes no buffer flips as well, so after two calls the first buffer is current
    // again.
    heap.SetFromFile(16, 16, 0, "Global\\CorvanMemoryFile1");
    EXPECT_EQ(log.Lines().back(), "--Switch to First");

    // The shared-memory kind takes a heap copy into its back buffer.
    ImageBufferManager mapped(true);
    mapped.SetFromBytes(3, bytes);
    ASSERT_NE(mapped.Current()->Bytes(), nullptr);
    EXPECT_EQ(mapped.Current()->Bytes()[2], 3);
    EXPECT_EQ(log.Lines().back(), "--Switch to Second");

    // An exception is reported and switches nothing.
    ImageBufferAllocator::Probe probe;
    // The back buffer of this manager is still empty, so the 8-byte copy has to allocate and fails
    // there.
    probe.FailNext(1);
    const char more[8] = {};
    mapped.SetFromBytes(8, more);
    // The exception ends in the manager, which reports it under CreateBytes although SetFromBytes
    // was called.
    EXPECT_EQ(reports.Count("ImageBufferManager::CreateBytes"), 1);
    // The current buffer still has the 3-byte copy, so the flip that normally ends the call did
    // not happen.
    EXPECT_EQ(mapped.Current()->Bytes()[2], 3);
}
