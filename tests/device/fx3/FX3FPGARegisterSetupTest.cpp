/*
 * Runs the FPGA register set-ups against a simulated FX3 camera and compares the frames they send,
 * byte for byte, with expected lists. The fixture makes the camera ready for writes, Run drives
 * one set-up and hands back what the simulated sensor recorded, and Chip, Wide and Encode build
 * expected frames in the same wire form. Within a test the recorded writes and controls pile up,
 * so they are cleared before a step whose traffic is counted. Further tests cover the EC
 * differences, the gain-dependent block, failed or redirected writes and the power-down hook.
 */
#include <algorithm>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <span>
#include <string>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "device/fx3/FX3FPGARegisterSetupSonyIMX249.h"
#include "device/fx3/FX3FPGARegisterSetupSonyIMX304.h"
#include "device/fx3/FX3FPGARegisterSetupSonyIMX428.h"
#include "device/fx3/FX3FPGARegisterSetupSonyIMX455.h"
#include "device/fx3/ICameraSpecificOptionsSonyIMX455.h"
#include "support/usb/Bitstreams.h"
#include "support/usb/SimFx3DeviceFixture.h"

using namespace VexaCore;
using VexaSim::SimFx3Sensor;
using VexaTest::WireBytes;
using Write = VexaSim::SimFx3Sensor::RegisterWrite;

namespace {

// A configured FPGA with its sensor supply on: the set-ups may write at once.
class FX3FPGARegisterSetupTest : public VexaTest::SimFx3DeviceFixture
{
protected:
    void SetUp() override
    {
        SimFx3DeviceFixture::SetUp();
        Camera().Fpga().SetConfiguredAtStart();
        Camera().Sensor().SetPoweredAtStart();
    }

    // Clears the sensor's record first, so the returned list holds the writes of this one Setup
    // call. The control record is left to the caller, who must clear it before checking a trace.
    std::vector<Write> Run(FX3FPGARegisterSetupBase& setup)
    {
        Camera().Sensor().ClearWrites();
        setup.Setup(fx3.get());
        return Camera().Sensor().Writes();
    }
};

// Stands in for the camera options of the IMX455 set-up. It counts the gain reads and runs a
// callback at the moment of the read, which lets a test see how many frames had gone out by then.
class FakeIMX455Options : public ICameraSpecificOptionsSonyIMX455
{
public:
    explicit FakeIMX455Options(uint16_t gain, std::function<void()> onRead = {})
        : gain_(gain), onRead_(std::move(onRead))
    {}
    uint16_t CustomGainValue() override
    {
        ++reads;
        // Calling an empty std::function throws, and the callback is optional.
        if (onRead_)
            onRead_();
        return gain_;
    }
    int reads = 0;

private:
    uint16_t gain_;
    std::function<void()> onRead_;
};

// Five-byte frame for a chip with 8-bit addresses: Chip(0x02, 0xE5, 0x0C) gives 02 02 E5 01 0C.
// The EC test relies on this layout when it takes the chip from byte 1, the register from byte 2
// and the value from byte 4.
WireBytes Chip(uint8_t chip, uint8_t address, uint8_t value)
{
    return {0x02, chip, address, 0x01, value};
}

// Six-byte frame for a 16-bit address, high byte first: Wide(0x03A4, 0x11) gives 03 81 03 A4 01
// 11.
WireBytes Wide(uint16_t address, uint8_t value)
{
    return {0x03,
            0x81,
            static_cast<unsigned char>(address >> 8),
            static_cast<unsigned char>(address & 0xFF),
            0x01,
            value};
}

std::vector<WireBytes> FramesOf(const std::vector<Write>& writes)
{
    std::vector<WireBytes> frames;
    for (const Write& write : writes)
        frames.push_back(write.frame);
    return frames;
}

// The element type of the span picks the overload, so the result of any set-up's Frames can be
// passed straight in, whether its registers have 8-bit or 16-bit addresses.
std::vector<WireBytes> Encode(std::span<const ChipRegisterWrite> writes)
{
    std::vector<WireBytes> frames;
    for (const ChipRegisterWrite& w : writes)
        frames.push_back(Chip(w.chip, w.address, w.value));
    return frames;
}

std::vector<WireBytes> Encode(std::span<const WideRegisterWrite> writes)
{
    std::vector<WireBytes> frames;
    for (const WideRegisterWrite& w : writes)
        frames.push_back(Wide(w.address, w.value));
    return frames;
}

// Writes per chip, or per address high byte for 16-bit frames.
std::map<int, int> Histogram(const std::vector<Write>& writes)
{
    std::map<int, int> counts;
    // A wide write to 0x0120 counts under key 0x01, and one to 0x0005 under key 0x00.
    for (const Write& write : writes)
        ++counts[write.target == SimFx3Sensor::WideTarget ? write.address >> 8 : write.target];
    return counts;
}

// Builds a histogram that fixes which keys occur but not how often; the -1 makes the caller skip
// the count comparison.
std::map<int, int> Spread(std::initializer_list<int> keys)
{
    std::map<int, int> counts;
    for (int key : keys)
        counts[key] = -1;   // present, count not fixed
    return counts;
}

}   // namespace

// The sent frames are compared with Frames(), and also with a count, a histogram and first and
// last frames written out here. Those literals pin the list itself, which a comparison with
// Frames() alone would not do if both came from the same table.
TEST_F(FX3FPGARegisterSetupTest, EverySetupSendsItsFixedShapeAndWhatFramesOffers)
{
    // Declared before the rows because the IMX455 factory captures it by reference.
    FakeIMX455Options gain(0);
    struct Row
    {
        const char* name;
        // A factory rather than an object, so that the loop gets a new set-up and can check that
        // it has no device before its first Setup.
        std::function<std::unique_ptr<FX3FPGARegisterSetupBase>()> make;
        std::vector<WireBytes> offered;
        size_t count;
        std::map<int, int> histogram;   // -1: the chip is used, in any number
        WireBytes first;
        WireBytes last;
    };
    const std::vector<Row> rows = {
        {"IMX249",
         [] { return std::make_unique<FX3FPGARegisterSetupSonyIMX249>(); },
         Encode(FX3FPGARegisterSetupSonyIMX249::Frames()),
         101,
         {{0x02, 61}, {0x04, 12}, {0x05, 12}, {0x07, 6}, {0x08, 10}},
         Chip(0x02, 0x00, 0x00),
         Chip(0x08, 0x31, 0x10)},
        {"IMX304",
         [] { return std::make_unique<FX3FPGARegisterSetupSonyIMX304>(); },
         Encode(FX3FPGARegisterSetupSonyIMX304::Frames()),
         88,
         {{0x02, 51}, {0x03, 2}, {0x04, 5}, {0x05, 10}, {0x07, 2}, {0x0F, 8}, {0x12, 10}},
         Chip(0x02, 0x01, 0xD0),
         Chip(0x05, 0x17, 0x00)},
        {"IMX428", [] { return std::make_unique<FX3FPGARegisterSetupSonyIMX428>(false); },
         Encode(FX3FPGARegisterSetupSonyIMX428::Frames(false)), 216,
         Spread({0x02, 0x03, 0x04, 0x05, 0x06, 0x07, 0x08, 0x10, 0x11, 0x12, 0x13, 0x14, 0x16, 0x17,
                 0x18, 0x19}),
         Chip(0x02, 0x05, 0x55), Chip(0x07, 0xC1, 0x00)},
        {"IMX428 EC", [] { return std::make_unique<FX3FPGARegisterSetupSonyIMX428>(true); },
         Encode(FX3FPGARegisterSetupSonyIMX428::Frames(true)), 233,
         Spread({0x02, 0x03, 0x04, 0x05, 0x06, 0x07, 0x08, 0x0B, 0x10, 0x11, 0x12, 0x13, 0x14, 0x16,
                 0x17, 0x18, 0x19}),
         Chip(0x02, 0x05, 0x55), Chip(0x0B, 0x41, 0x01)},
        {"IMX455", [&] { return std::make_unique<FX3FPGARegisterSetupSonyIMX455>(&gain); },
         Encode(FX3FPGARegisterSetupSonyIMX455::Frames(0)), 100,
         Spread({0x00, 0x01, 0x03, 0x04, 0x05, 0x06, 0x07, 0x0A}), Wide(0x0120, 0xBC),
         Wide(0x0005, 0x01)},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        std::unique_ptr<FX3FPGARegisterSetupBase> setup = row.make();
        EXPECT_EQ(setup->Device(), nullptr);
        // The trace at the end of the loop must count this row's requests alone; with the 101 of
        // the IMX249 still recorded, the IMX304 row could not read F88.
        Camera().ClearControls();
        std::vector<Write> writes = Run(*setup);
        EXPECT_EQ(setup->Device(), fx3.get());
        // Must stop the test on a mismatch, since front() and back() below need a list that is not
        // empty.
        ASSERT_EQ(writes.size(), row.count);
        EXPECT_EQ(FramesOf(writes), row.offered);
        EXPECT_EQ(writes.front().frame, row.first);
        EXPECT_EQ(writes.back().frame, row.last);
        std::map<int, int> histogram = Histogram(writes);
        std::set<int> chips, expectedChips;
        // The chips are collected before the counts are compared, because histogram[chip] below
        // inserts a zero entry for a chip that was not written and would hide its absence from the
        // set comparison.
        for (const auto& [chip, count] : histogram)
            chips.insert(chip);
        for (const auto& [chip, count] : row.histogram) {
            expectedChips.insert(chip);
            if (count >= 0) {
                EXPECT_EQ(histogram[chip], count) << "chip " << chip;
            }
        }
        EXPECT_EQ(chips, expectedChips);
        // One vendor request per frame, nothing else.
        EXPECT_EQ(VexaTest::Fx3Trace(Camera().Controls()), "F" + std::to_string(row.count));
    }
}

// Derives the EC list from the standard one: drop one frame, change ten values, append eighteen
// frames for chip 0x0B. The whole result is then compared, so order counts as well as content.
TEST_F(FX3FPGARegisterSetupTest, TheEcListIsTheStandardListWithItsDifferences)
{
    FX3FPGARegisterSetupSonyIMX428 standard(false), ec(true);
    EXPECT_FALSE(standard.IsEC());
    EXPECT_TRUE(ec.IsEC());
    const std::vector<WireBytes> clear = FramesOf(Run(standard));
    const std::vector<WireBytes> withEc = FramesOf(Run(ec));

    // (chip, register): value without EC -> value with EC.
    const std::map<std::pair<int, int>, std::pair<int, int>> changes = {
        {{0x02, 0xE5}, {0x0C, 0x0A}}, {{0x06, 0x14}, {0xD0, 0xCC}}, {{0x07, 0xCE}, {0x58, 0x54}},
        {{0x02, 0xD4}, {0xD0, 0xC4}}, {{0x02, 0xD8}, {0x80, 0xD4}}, {{0x02, 0xD9}, {0x02, 0x0C}},
        {{0x02, 0xDC}, {0x00, 0x01}}, {{0x02, 0xE2}, {0x0C, 0x04}}, {{0x02, 0xE3}, {0x08, 0x04}},
        {{0x06, 0x00}, {0x01, 0x00}},
    };
    ASSERT_EQ(clear[3], Chip(0x02, 0xE5, 0x0C));   // the fourth frame
    std::vector<WireBytes> expected;
    int changed = 0;
    // Each frame is a copy, because it may be changed while the standard list is still needed for
    // the register check at the end.
    for (WireBytes frame : clear) {
        // The EC list lacks this frame. The size check after the loop proves that exactly one
        // frame was dropped.
        if (frame == Chip(0x07, 0xC2, 0x00))
            continue;
        auto change = changes.find({frame[1], frame[2]});
        if (change != changes.end()) {
            EXPECT_EQ(frame[4], change->second.first) << "the standard value of a changed row";
            frame[4] = static_cast<unsigned char>(change->second.second);
            ++changed;
        }
        expected.push_back(frame);
    }
    // Ten entries in the map and ten frames changed: a listed register that is missing from the
    // standard list, or written twice, would move the count.
    EXPECT_EQ(changed, 10);
    EXPECT_EQ(expected.size(), clear.size() - 1);
    // Gives register 0x04 the value 0x04, 0x20 and 0x21 the value 0x00, and 0x22 the value 0x0A.
    for (int address : {0x04, 0x20, 0x21, 0x22})
        expected.push_back(Chip(0x0B, static_cast<uint8_t>(address),
                                address == 0x04       ? 0x04
                                    : address == 0x22 ? 0x0A
                                                      : 0x00));
    // Fourteen registers, 0x30 to 0x3B and then 0x40 and 0x41. Even positions get 0xAA and odd
    // ones 0x01, so 0x40 at position 12 gets 0xAA and 0x41 at position 13 gets 0x01, the last
    // frame of the EC list.
    std::vector<int> alternating;
    for (int address = 0x30; address <= 0x3B; ++address)
        alternating.push_back(address);
    alternating.push_back(0x40);
    alternating.push_back(0x41);
    for (size_t i = 0; i < alternating.size(); ++i)
        expected.push_back(Chip(0x0B, static_cast<uint8_t>(alternating[i]), i % 2 ? 0x01 : 0xAA));
    // 216 standard frames, less the dropped one, plus 4 and 14 for chip 0x0B make 233.
    ASSERT_EQ(withEc.size(), 233u);
    EXPECT_EQ(withEc, expected);

    // The camera's register check reads back the first 214 distinct registers of the standard
    // list; all of them must lie on the sensor's chips 0x02 to 0x19.
    std::set<std::pair<int, int>> registers;
    // The set folds repeated registers together. With 216 frames, at most two may repeat an
    // earlier register if 214 distinct ones are to remain.
    for (const WireBytes& frame : clear) {
        EXPECT_GE(frame[1], 0x02);
        EXPECT_LE(frame[1], 0x19);
        registers.insert({frame[1], frame[2]});
    }
    EXPECT_GE(registers.size(), 214u);
}

// The rows sit on both sides of the switch: up to 3579 the three gain registers get 0x11, from
// 3580 on they get 0x2C. Without options the set-up behaves as for gain 0.
TEST_F(FX3FPGARegisterSetupTest, Imx455GainSettingFollowsTheCustomGainReadOnceInTheLastBlock)
{
    struct Row
    {
        const char* name;
        std::optional<uint16_t> gain;   // none: no option set
        uint8_t setting;
    };
    const std::vector<Row> rows = {
        {"gain 0", 0, 0x11},
        {"gain 3,579", 3579, 0x11},
        {"gain 3,580", 3580, 0x2C},
        {"gain 65,535", 65535, 0x2C},
        {"no option set", std::nullopt, 0x11},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        size_t sentBeforeRead = 0;
        // The callback runs inside the set-up's gain read and notes how many frames the sensor has
        // recorded by then.
        FakeIMX455Options options(row.gain.value_or(0),
                                  [&] { sentBeforeRead = Camera().Sensor().Writes().size(); });
        FX3FPGARegisterSetupSonyIMX455 setup(row.gain ? &options : nullptr);
        std::vector<WireBytes> frames = FramesOf(Run(setup));
        ASSERT_EQ(frames.size(), 100u);
        const std::vector<WireBytes> lastNine(frames.end() - 9, frames.end());
        EXPECT_EQ(lastNine,
                  (std::vector<WireBytes>{
                      Wide(0x03A2, 0x07), Wide(0x03A3, 0x11), Wide(0x03A4, row.setting),
                      Wide(0x03A5, row.setting), Wide(0x03A6, row.setting), Wide(0x003E, 0x00),
                      Wide(0x0113, 0x00), Wide(0x011A, 0x20), Wide(0x0005, 0x01)}));
        // The early writes of the gain registers keep the low setting whatever the gain.
        for (uint16_t address : {0x03A4, 0x03A5, 0x03A6}) {
            // The search stops before the last nine frames, and a miss returns that same bound,
            // not frames.end(). Searching further would let the final block's own 0x11 writes
            // satisfy the check at low gains.
            auto early = std::find(frames.begin(), frames.end() - 9, Wide(address, 0x11));
            EXPECT_NE(early, frames.end() - 9) << address;
        }
        EXPECT_EQ(frames, Encode(FX3FPGARegisterSetupSonyIMX455::Frames(row.gain.value_or(0))));
        // Without a gain the options object was never handed to the set-up, so there is no read to
        // check. Otherwise 91 early frames plus the first two of the last nine make 93, and the
        // read falls just before the first frame that depends on it.
        if (row.gain) {
            EXPECT_EQ(options.reads, 1);
            EXPECT_EQ(sentBeforeRead, 93u);   // after 0x03A2 and 0x03A3
        }
    }
}

// One set-up object goes through three devices in turn: null, the fixture's camera with failing
// writes, and a second camera. A later Setup call replaces the device kept from the earlier one.
TEST_F(FX3FPGARegisterSetupTest, WritesIgnoreTheirResultsAndGoThroughTheLastDeviceGiven)
{
    FX3FPGARegisterSetupSonyIMX249 setup;
    // A null device sends nothing and is kept as the device.
    Camera().ClearControls();
    setup.Setup(nullptr);
    EXPECT_TRUE(Camera().Controls().empty());
    EXPECT_EQ(setup.Device(), nullptr);

    // Stalled frames 5 to 7 are lost; the rest still go.
    Camera().Sensor().FailRegisterWrites(3, 4);
    std::vector<WireBytes> frames = FramesOf(Run(setup));
    std::vector<WireBytes> expected = Encode(FX3FPGARegisterSetupSonyIMX249::Frames());
    // Removes indexes 4, 5 and 6, the three frames that fail after four have passed. The trace
    // adds up the same way: 4 sent, 3 failed, 94 sent, 101 in all.
    expected.erase(expected.begin() + 4, expected.begin() + 7);
    EXPECT_EQ(frames, expected);
    EXPECT_EQ(VexaTest::Fx3Trace(Camera().Controls()), "F4 F! F! F! F94");

    // A second camera: Setup(d2) writes through d2 and keeps it.
    VexaTest::SimFx3Rig::Extra& second = rig->AddCamera();
    // The fixture's SetUp prepared just the first camera, so the second needs the same starting
    // state before it can take writes.
    second.camera->Fpga().SetConfiguredAtStart();
    second.camera->Sensor().SetPoweredAtStart();
    FX3Device d2(second.device.get());
    // Empties the first camera's record of the run above, so that finding it still empty
    // afterwards shows that nothing went through the old device.
    Camera().Sensor().ClearWrites();
    setup.Setup(&d2);
    EXPECT_EQ(setup.Device(), &d2);
    EXPECT_TRUE(Camera().Sensor().Writes().empty());
    EXPECT_EQ(second.camera->Sensor().Writes().size(), 101u);
}

// The first three hooks must leave the control record empty. The IMX455 hook is called with a
// device and then with null, and a single entry in the trace shows that the null call sends
// nothing.
TEST_F(FX3FPGARegisterSetupTest, OnlyTheImx455WritesBeforePowerDown)
{
    FX3FPGARegisterSetupSonyIMX249 imx249;
    FX3FPGARegisterSetupSonyIMX304 imx304;
    FX3FPGARegisterSetupSonyIMX428 imx428(true);
    FX3FPGARegisterSetupSonyIMX455 imx455(nullptr);
    Camera().ClearControls();
    for (FX3FPGARegisterSetupBase* setup :
         std::vector<FX3FPGARegisterSetupBase*>{&imx249, &imx304, &imx428})
        setup->BeforePowerDown(fx3.get());
    EXPECT_TRUE(Camera().Controls().empty());
    imx455.BeforePowerDown(fx3.get());
    imx455.BeforePowerDown(nullptr);
    EXPECT_EQ(VexaTest::Fx3Trace(Camera().Controls()), "904=1");
    EXPECT_EQ(imx455.Device(), nullptr);   // the hook does not keep its device
}
