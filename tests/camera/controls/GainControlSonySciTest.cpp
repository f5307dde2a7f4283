/*
 * Tests how the SonySci gain control reads and rewrites the 16-byte gain block that the simulated
 * camera holds. GetGain repeats its request until a block counts as answered; SetGain reads until
 * two valid blocks in a row agree, then writes that block back with one gain and offset changed.
 * Scripted blocks serve as the camera's next replies, and once they run out the held block
 * answers. BeginGain must run before Model or MakeGain, since both reach into the current rig.
 */
#include "camera/controls/gain/GainControlSonySci.h"

#include <gtest/gtest.h>

#include <string>
#include <thread>
#include <vector>

#include "sim/usb/SimFx2GainModel.h"
#include "support/camera/Fx2ControlFixture.h"
#include "support/common/HexText.h"
#include "support/common/LockHolder.h"

using namespace VexaCore;
using namespace VexaTest;
using Block = VexaSim::SimFx2GainModel::Block;

namespace {

// A valid gain block: normal gain 7 with offset code 256 (offset 256), preview gain 9 with code
// 5 (offset 262); the bytes the camera keeps are AA BB and CC DD.
const Block B = {0x00, 0x58, 0xAA, 0xBB, 0x00, 0x07, 0x01, 0x00,
                 0x00, 0x58, 0xCC, 0xDD, 0x00, 0x09, 0x00, 0x05};

// Takes the block by value, so B stays as it is and each variant differs from it in one byte.
Block With(Block block, size_t at, uint8_t value)
{
    block[at] = value;
    return block;
}

// Another valid block, and blocks that are not valid answers.
const Block C = With(B, 7, 0x20);
// A 0x01 in byte 0 in place of 0x00 means that the camera has no answer yet.
const Block NotAnswered = With(B, 0, 0x01);
const Block BrokenMarker = With(B, 9, 0x57);
// One above 63, the highest gain that SetGain accepts, placed in the preview half.
const Block Gain64 = With(B, 13, 64);
// Makes the normal gain 0x0107, or 263, although its low byte alone is a valid 7.
const Block GainHighByte = With(B, 4, 0x01);

// No two neighbours are equal, so SetGain cannot find the matching pair it needs.
std::vector<Block> Alternating(int count)
{
    std::vector<Block> blocks;
    for (int i = 0; i < count; ++i)
        blocks.push_back(i % 2 == 0 ? B : C);
    return blocks;
}

std::vector<uint8_t> Bytes(const Block& block)
{
    return std::vector<uint8_t>(block.begin(), block.end());
}

}   // namespace

class GainControl : public Fx2ControlFixture
{
protected:
    Fx2CameraRig& BeginGain()
    {
        Fx2CameraRig& rig = Begin(VexaCameraType::CameraTypeSonySci);
        Model().Hold(B);
        return rig;
    }

    VexaSim::SimFx2GainModel& Model() { return *Rig().Controller().Gain(); }
    GainControlSonySci MakeGain() { return GainControlSonySci(&Rig().io, &Rig().devices->sci); }
};

TEST(GainControlOffsets, OffsetsAndCodesRoundTrip)
{
    struct Row
    {
        int offset;
        int code;
    };
    // Offsets 1 to 256 run backwards as 512 minus the code, and offsets 257 to 512 run forwards as
    // 257 plus the code. So code 511 gives 1, code 256 gives 256, code 0 gives 257 and code 255
    // gives 512.
    for (const Row& row : {Row{1, 511}, Row{256, 256}, Row{257, 0}, Row{258, 1}, Row{512, 255}}) {
        SCOPED_TRACE(row.offset);
        EXPECT_EQ(GainControlSonySci::EncodeOffset(row.offset), row.code);
        EXPECT_EQ(GainControlSonySci::DecodeOffset(row.code), row.offset);
    }
}

TEST_F(GainControl, ArgumentsOutOfRangeAnswerOneWithoutTraffic)
{
    Fx2CameraRig& rig = BeginGain();
    GainControlSonySci gain = MakeGain();
    struct Row
    {
        int gain;
        int offset;
    };
    // Each row breaks one bound: gain stops at 63 and may not be negative, and offset runs from 1
    // to 512.
    for (const Row& row : {Row{64, 300}, Row{-1, 300}, Row{10, 0}, Row{10, 513}}) {
        SCOPED_TRACE(std::to_string(row.gain) + ", " + std::to_string(row.offset));
        EXPECT_EQ(gain.SetGain(false, row.gain, row.offset), 1);
        EXPECT_EQ(gain.SetGain(true, row.gain, row.offset), 1);
    }
    EXPECT_EQ(rig.Steps(), std::vector<std::string>{});
    EXPECT_EQ(rig.io.LockCount(), 0);
}

TEST_F(GainControl, GetGainAsksWithoutPauseUntilTheCameraHasAnswered)
{
    struct Row
    {
        const char* name;
        bool preview;
        std::vector<Block> script;
        int result;
        int requests;
        int gain;
        int offset;
    };
    // Three unanswered blocks cost three requests and the held block answers the fourth. With 101
    // of them GetGain gives up with 4 after its 101st request and leaves both outputs at -1. A
    // broken marker passes here, though SetGain skips such a block.
    const Row rows[] = {
        {"normal after three unanswered",
         false,
         {NotAnswered, NotAnswered, NotAnswered},
         0,
         4,
         7,
         256},
        {"preview after three unanswered",
         true,
         {NotAnswered, NotAnswered, NotAnswered},
         0,
         4,
         9,
         262},
        {"markers are not checked here", false, {BrokenMarker}, 0, 1, 7, 256},
        {"never answered", false, std::vector<Block>(101, NotAnswered), 4, 101, -1, -1},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        Fx2CameraRig& rig = BeginGain();
        auto sleeps = rig.journal.CaptureSleeps();
        Model().Script(row.script);
        GainControlSonySci gain = MakeGain();
        int value = -1;
        int offset = -1;

        EXPECT_EQ(gain.GetGain(row.preview, &value, &offset), row.result);

        EXPECT_EQ(value, row.gain);
        EXPECT_EQ(offset, row.offset);
        EXPECT_EQ(Model().Requests(), row.requests);
        EXPECT_EQ(rig.journal.Count("Sleep"), 0u);
        EXPECT_EQ(rig.io.LockCount(), row.requests) << "one lock per request";
        EXPECT_EQ(UnlockedTraffic(), std::vector<std::string>{});
    }
}

TEST_F(GainControl, AFailedRequestNeverReadsAsAnAnswer)
{
    Fx2CameraRig& rig = BeginGain();
    auto sleeps = rig.journal.CaptureSleeps();
    GainControlSonySci gain = MakeGain();
    // A zeroed buffer would begin with 0x00 just like an answered block, so the failure itself
    // must be noticed. The next request succeeds and yields the held block.
    rig.Board().WithSpi([](VexaSim::SimFx2Spi& spi) { spi.FailChunk(1); });
    int value = -1;
    int offset = -1;

    EXPECT_EQ(gain.GetGain(false, &value, &offset), 0);

    EXPECT_EQ(value, 7);
    EXPECT_EQ(offset, 256);
    EXPECT_EQ(rig.io.LockCount(), 2) << "the failed request is asked again";
}

TEST_F(GainControl, SetGainWritesOnceTwoValidBlocksInARowAreEqual)
{
    struct Row
    {
        const char* name;
        std::vector<Block> script;
        int requests;
        bool writes;
    };
    // An invalid block is skipped without forgetting the valid one before it: B, broken marker, B
    // is settled at the third request, where starting over would need a fourth. A different valid
    // block replaces the one remembered, so B, C, C also takes three. After 100 requests without a
    // match nothing is written and the result is 4.
    const Row rows[] = {
        {"B, B", {B, B}, 2, true},
        {"B, C, C", {B, C, C}, 3, true},
        {"B, a broken marker, B", {B, BrokenMarker, B}, 3, true},
        {"B, not answered, B", {B, NotAnswered, B}, 3, true},
        {"B, a gain of 64, B", {B, Gain64, B}, 3, true},
        {"B, a gain with a high byte, B", {B, GainHighByte, B}, 3, true},
        {"B and C alternating", Alternating(100), 100, false},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        Fx2CameraRig& rig = BeginGain();
        auto sleeps = rig.journal.CaptureSleeps();
        Model().Script(row.script);
        GainControlSonySci gain = MakeGain();

        EXPECT_EQ(gain.SetGain(false, 10, 257), row.writes ? 0 : 4);

        EXPECT_EQ(Model().Requests(), row.requests);
        EXPECT_EQ(Model().Writes().size(), row.writes ? 1u : 0u);
        // Each request, then its pause; the pauses outside the lock, the transfers inside it.
        const std::vector<std::string> steps = rig.Steps();
        // Three requests with a write give 2 * 3 + 1 = 7 steps; the pause also follows the last
        // request, before the write.
        ASSERT_EQ(steps.size(), static_cast<size_t>(2 * row.requests + (row.writes ? 1 : 0)));
        for (int i = 0; i < row.requests; ++i) {
            EXPECT_EQ(steps[static_cast<size_t>(2 * i)].substr(0, 15), "SPI 43 4D 44 8D");
            EXPECT_EQ(steps[static_cast<size_t>(2 * i + 1)], "Sleep 10");
        }
        EXPECT_EQ(UnlockedTraffic(), std::vector<std::string>{});
        EXPECT_EQ(LockedSleeps(), std::vector<std::string>{});
    }
}

TEST_F(GainControl, TheWriteCarriesTheBlockWithTheNewGainAndOffsetCode)
{
    struct Row
    {
        bool preview;
        int gain;
        int offset;
        Block written;
    };
    // In the first row offset 257 becomes code 0, so bytes 5 to 7 turn into 0A 00 00. In the
    // second, offset 1 becomes code 511, so bytes 13 to 15 turn into 3F 01 FF. The other half and
    // the kept bytes go back unchanged.
    const Row rows[] = {
        {false,
         10,
         257,
         {0x00, 0x58, 0xAA, 0xBB, 0x00, 0x0A, 0x00, 0x00, 0x00, 0x58, 0xCC, 0xDD, 0x00, 0x09, 0x00,
          0x05}},
        {true,
         63,
         1,
         {0x00, 0x58, 0xAA, 0xBB, 0x00, 0x07, 0x01, 0x00, 0x00, 0x58, 0xCC, 0xDD, 0x00, 0x3F, 0x01,
          0xFF}},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.preview);
        Fx2CameraRig& rig = BeginGain();
        auto sleeps = rig.journal.CaptureSleeps();
        GainControlSonySci gain = MakeGain();

        EXPECT_EQ(gain.SetGain(row.preview, row.gain, row.offset), 0);

        EXPECT_EQ(rig.Steps().back(), "SPI 43 4D 44 8C 00 00 " + SpacedHex(Bytes(row.written)));
        EXPECT_EQ(Model().Held(), row.written);
        int value = -1;
        int offset = -1;
        EXPECT_EQ(gain.GetGain(row.preview, &value, &offset), 0);
        EXPECT_EQ(value, row.gain);
        EXPECT_EQ(offset, row.offset);
    }
}

TEST_F(GainControl, EachRequestWaitsForTheIOLockThatAnotherThreadHolds)
{
    Fx2CameraRig& rig = BeginGain();
    GainControlSonySci gain = MakeGain();
    LockHolder holder(rig.io);
    holder.WaitUntilHeld();
    // Counted while the holder already has the lock, so a later rise comes from the thread started
    // below.
    const int locks = rig.io.LockCount();

    int result = -1;
    std::thread setting([&] {
        auto sleeps = rig.journal.CaptureSleeps();
        result = gain.SetGain(true, 20, 300);
    });
    EXPECT_TRUE(WaitUntilAskedForTheLock(locks));
    EXPECT_EQ(rig.journal.Size(), 0u) << "the first request waits";
    EXPECT_EQ(Model().Requests(), 0);

    // Must come before the join, because the thread cannot finish while the lock is held.
    holder.Release();
    setting.join();
    EXPECT_EQ(result, 0);
    EXPECT_EQ(Model().Requests(), 2);
    EXPECT_EQ(UnlockedTraffic(), std::vector<std::string>{});
    EXPECT_EQ(LockedSleeps(), std::vector<std::string>{});
}
