/*
 * Checks how the simulated read-out turns latched window commands and a synthetic image into frame
 * bytes. Commands 0x401 to 0x403 set the window, the packed line and the dropped edges; a frame is
 * then fetched directly, or started by 0x301 or a trigger and counted in the stream. Most tests
 * use a bare read-out with its own stream, while the last two go through a camera on the bus,
 * where violations are recorded.
 */
#include "sim/usb/SimFx3Readout.h"

#include <gtest/gtest.h>

#include <vector>

#include "sim/usb/SimFx3Stream.h"
#include "support/usb/SimFx3DeviceFixture.h"

using VexaSim::SimFx3Readout;

namespace {

using Bytes = std::vector<unsigned char>;

// Splits 16-bit words into bytes, low byte first, the order of the frame data: 0x4123 becomes 23
// 41. Words above 0xFFFF would lose their upper bits.
Bytes Le(std::initializer_list<unsigned> words)
{
    Bytes out;
    for (unsigned w : words) {
        out.push_back(static_cast<unsigned char>(w & 0xFF));
        out.push_back(static_cast<unsigned char>(w >> 8));
    }
    return out;
}

// S(x, y) = 16 (x + 10 y) + 1: every value tells its position.
uint16_t Position(int x, int y)
{
    // Values are unique only while x stays within 0 to 9, which holds for the columns compared
    // here.
    return static_cast<uint16_t>(16 * (x + 10 * y) + 1);
}

// The stream is declared before the read-out, which is constructed from it and must be destroyed
// first.
struct ReadoutRig
{
    VexaSim::SimFx3Stream stream;
    SimFx3Readout readout{stream};

    void Latch(uint16_t code, std::initializer_list<unsigned> words)
    {
        readout.Command(code, Le(words), true, false, nullptr);
    }
};

TEST(SimFx3ReadoutTest, ASixteenBitFrameIsTheWindowMinusItsDroppedEdges)
{
    // The window covers columns 2 to 9. Dropping 3 and 1 leaves 5 to 8; in pairs the 3 becomes 2
    // and the 1 becomes 0, leaving 4 to 9. An offset of 2 moves 5 to 8 down to 3 to 6.
    const struct
    {
        const char* name;
        SimFx3Readout::Model model;
        int firstColumn, lastColumn;   // sensor columns sent
    } rows[] = {
        {"exact edges", {32, 16, 0, 0, SimFx3Readout::EdgeMode::Exact}, 5, 8},
        {"edges in pairs", {32, 16, 0, 0, SimFx3Readout::EdgeMode::Pairs}, 4, 9},
        {"an offset read-out", {32, 16, 2, 1, SimFx3Readout::EdgeMode::Exact}, 3, 6},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        ReadoutRig rig;
        rig.readout.SetModel(row.model);
        rig.readout.SetImage(&Position);
        rig.Latch(0x401, {2, 8, 1, 4});   // x 2, width 8, y 1, height 4
        rig.Latch(0x403, {3, 1, 1, 1});   // left 3, right 1, top 1, bottom 1
        Bytes expected;
        // Rows 1 to 4 lose one at each end in all three models, so pairing affects columns alone.
        for (int y = 2; y <= 3; ++y)
            for (int x = row.firstColumn; x <= row.lastColumn; ++x)
                for (unsigned char b : Le({Position(x, y - row.model.offsetY)}))
                    expected.push_back(b);
        EXPECT_EQ(rig.readout.Frame(false), expected);
    }
}

TEST(SimFx3ReadoutTest, APackedFrameCarriesTheTopTwelveBitsFourPixelsInThreeWords)
{
    ReadoutRig rig;
    rig.readout.SetModel({16, 4, 0, 0, SimFx3Readout::EdgeMode::Exact});
    // The shift puts the 12-bit value into the top bits, and the packed transfer drops the low
    // four.
    rig.readout.SetImage(
        [](int x, int) { return static_cast<uint16_t>((0x123 + 0x111 * x) << 4); });
    rig.Latch(0x401, {0, 4, 0, 1});
    // Four pixels of 12 bits fill 48 bits, so three words. The first is 0x123 plus the low digit
    // of 0x234 on top, 0x4123; the second is 0x23 below 0x45; the third is 0x3 below 0x456.
    rig.Latch(0x402, {3});
    // p = 0x123, 0x234, 0x345, 0x456
    EXPECT_EQ(rig.readout.Frame(true), Le({0x4123, 0x4523, 0x4563}));
}

TEST(SimFx3ReadoutTest, AHeldFrameWaitsForItsReleaseAndAStopDropsIt)
{
    ReadoutRig rig;
    rig.readout.SetModel({8, 2, 0, 0, SimFx3Readout::EdgeMode::Exact});
    rig.readout.SetTiming(SimFx3Readout::Timing::Held);
    rig.Latch(0x401, {0, 8, 0, 2});
    rig.Latch(0x301, {});
    // Nothing moves until the release, which then sends 8 x 2 pixels of two bytes, 32 in all.
    EXPECT_EQ(rig.stream.Pushed(), 0u);
    EXPECT_TRUE(rig.readout.ReleaseExposure());
    EXPECT_EQ(rig.stream.Pushed(), 32u);
    // The second exposure is held and then dropped by 0x302, so there is nothing to release and
    // the frame count stays at 1.
    rig.Latch(0x301, {});
    rig.Latch(0x302, {});
    EXPECT_FALSE(rig.readout.ReleaseExposure());
    EXPECT_EQ(rig.readout.FramesPushed(), 1);
}

TEST(SimFx3ReadoutTest, ATriggerWithNothingLatchedSendsTheWholeReadout)
{
    ReadoutRig rig;
    rig.readout.SetModel({12, 5, 0, 0, SimFx3Readout::EdgeMode::Exact});
    rig.readout.FireTrigger();
    EXPECT_EQ(rig.stream.Pushed(), 12u * 5u * 2u);
    EXPECT_EQ(rig.readout.Records().front(), "trigger");
}

class SimFx3ReadoutBusTest : public VexaTest::SimFx3DeviceFixture
{};

TEST_F(SimFx3ReadoutBusTest, AnExposureWithoutTheSensorSupplyIsAViolationAndSendsNothing)
{
    ExpectViolation("exposure started without the sensor supply");
    // The command itself is accepted; what is missing is the frame.
    ASSERT_TRUE(fx3->SendCommand(0x301));
    EXPECT_EQ(Camera().Readout().FramesPushed(), 0);
}

TEST_F(SimFx3ReadoutBusTest, APackedWindowWithColumnEdgesIsAViolation)
{
    ExpectViolation("packed transfer with column edges");
    // The camera's link is passed along so that the violation reaches the bus, where the fixture
    // expects it.
    Camera().Readout().Command(0x401, Le({0, 8, 0, 1}), true, false, Camera().Link());
    Camera().Readout().Command(0x402, Le({6}), true, false, Camera().Link());
    Camera().Readout().Command(0x403, Le({2, 0, 0, 0}), true, false, Camera().Link());
    Camera().Readout().Frame(true, Camera().Link());
}

}   // namespace
