/*
 * Checks a double buffer of image records and pixel blocks, in which one pair is published to
 * readers while the other is filled. A writer takes the edit record and edit bytes, fills them,
 * sets the start index and calls Switch, which exchanges the two pairs. The tests follow both
 * pairs through two switches, make allocation fail during construction, and let two threads read
 * while a third switches. Pointers returned by the getters are compared directly, because the same
 * two records and buffers are reused for the manager's whole life.
 */
#include "exposure/buffers/FX3ImageManager.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstring>
#include <new>
#include <thread>
#include <vector>

#include "exposure/buffers/ImageBufferAllocator.h"

using namespace VexaCore;

TEST(FX3ImageManager, SwitchPublishesTheRecordAndTheBufferJustFilled)
{
    FX3ImageManager manager(4, 3, false);
    // 4 by 3 pixels at 2 bytes each.
    EXPECT_EQ(manager.BufferSize(), 24);

    const IImageInfo* firstInfo = manager.GetImageInfo();
    const IImageBuffer* firstBuffer = manager.GetImageBuffer();
    ImageInfo* edit = manager.GetEditInfo();
    ASSERT_NE(edit, nullptr);
    EXPECT_NE(static_cast<const IImageInfo*>(edit), firstInfo);
    // Both records start with the geometry, bins 1 and starts 0; both buffers are set.
    for (const IImageInfo* info : {firstInfo, static_cast<const IImageInfo*>(edit)}) {
        EXPECT_EQ(info->GetWidth(), 4);
        EXPECT_EQ(info->GetHeight(), 3);
        EXPECT_EQ(info->GetXBin(), 1);
        EXPECT_EQ(info->GetYBin(), 1);
        EXPECT_EQ(info->GetXStart(), 0);
        EXPECT_EQ(info->GetYStart(), 0);
    }
    EXPECT_EQ(firstBuffer->NmrBytes(), 24);
    ASSERT_NE(firstBuffer->Bytes(), nullptr);

    unsigned char* bytes = manager.GetEditBytes();
    ASSERT_NE(bytes, nullptr);
    EXPECT_NE(static_cast<const unsigned char*>(bytes), firstBuffer->Bytes());
    std::memset(bytes, 0x42, 24);
    edit->SetXStart(8);
    manager.SetEditByteStartIndex(2);
    // Not published yet.
    EXPECT_EQ(manager.GetImageBuffer(), firstBuffer);
    EXPECT_EQ(manager.GetImageInfo(), firstInfo);

    manager.Switch();
    EXPECT_EQ(manager.GetImageInfo(), static_cast<const IImageInfo*>(edit));
    EXPECT_EQ(manager.GetImageInfo()->GetXStart(), 8);
    const IImageBuffer* published = manager.GetImageBuffer();
    EXPECT_NE(published, firstBuffer);
    EXPECT_EQ(published->StartIndex(), 2);
    EXPECT_EQ(published->Bytes(), bytes + 2);
    // With a start index of 2, index 21 is byte 23 of the block, the last of its 24.
    EXPECT_EQ(published->Bytes()[21], 0x42);

    // The first pair is the one being filled now.
    EXPECT_EQ(static_cast<const IImageInfo*>(manager.GetEditInfo()), firstInfo);
    EXPECT_EQ(static_cast<const unsigned char*>(manager.GetEditBytes()), firstBuffer->Bytes());
    manager.Switch();
    EXPECT_EQ(manager.GetImageBuffer(), firstBuffer);
}

TEST(FX3ImageManager, AFailedAllocationReachesTheCallerOfTheConstructor)
{
    ImageBufferAllocator::Probe probe;
    probe.FailNext(1);
    EXPECT_THROW(FX3ImageManager(4, 3, false), std::bad_alloc);
    probe.FailNext(0);
    // A size a buffer cannot count is no buffer either, not a wrapped one.
    EXPECT_THROW(FX3ImageManager(65536, 65536, false), std::bad_alloc);
    EXPECT_EQ(probe.Allocations(), 1);   // the first buffer of the first try, nothing after
}

TEST(FX3ImageManager, ReadersDuringSwitchesOnlyEverSeeTheTwoBuffersAndRecords)
{
    FX3ImageManager manager(16, 8, false);
    const IImageBuffer* buffers[2] = {manager.GetImageBuffer(), nullptr};
    const IImageInfo* infos[2] = {manager.GetImageInfo(), manager.GetEditInfo()};
    // The second buffer can be seen only once it is published, so one switch reveals it and
    // another restores the starting pair. The record needs no such step, as GetEditInfo returns it
    // directly.
    manager.Switch();
    buffers[1] = manager.GetImageBuffer();
    manager.Switch();
    const unsigned char* blocks[2] = {buffers[0]->Bytes(), buffers[1]->Bytes()};

    std::atomic<bool> done{false};
    std::atomic<int> started{0};
    std::atomic<long> strays{0};
    std::atomic<long> reads{0};
    auto reader = [&] {
        ++started;
        // The body runs before done is tested, so each reader makes at least one pass even if the
        // switches finish early.
        do {
            const IImageInfo* info = manager.GetImageInfo();
            const IImageBuffer* buffer = manager.GetImageBuffer();
            const unsigned char* bytes = buffer->Bytes();
            // Each pointer is checked on its own. Record and buffer are fetched by separate calls,
            // so a switch may fall between them and the two may come from different pairs; that is
            // not counted as a stray.
            const bool known = (info == infos[0] || info == infos[1]) &&
                (buffer == buffers[0] || buffer == buffers[1]) &&
                (bytes == blocks[0] || bytes == blocks[1]);
            if (!known)
                ++strays;
            // Every byte of either block can be read at any time.
            volatile unsigned char last = bytes[manager.BufferSize() - 1];
            (void)last;
            ++reads;
        } while (!done.load());
    };
    std::thread first(reader);
    std::thread second(reader);
    // Waits for both readers to start, so that the switches do not run before there is anyone to
    // read.
    while (started.load() < 2)
        std::this_thread::yield();
    for (int i = 0; i < 10000; ++i)
        manager.Switch();
    done = true;
    first.join();
    second.join();
    EXPECT_EQ(strays.load(), 0);
    EXPECT_GT(reads.load(), 0);
    // An even number of switches: the first pair is published again.
    EXPECT_EQ(manager.GetImageBuffer(), buffers[0]);
    EXPECT_EQ(manager.GetImageInfo(), infos[0]);
}
