/*
 * Tests the option kinds one at a time against a simulated FX3 camera: what a write sends, what a
 * read gives back and what is left after a failed exchange. The first test runs a table whose rows
 * seed the camera, build an option, add a fault, write a block and compare result, traffic, held
 * block and listener record. That order matters, because kinds such as the bool take their
 * starting value from the camera while they are built. The other tests go directly at reads,
 * presets, versions, debug lines and copies.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "camera/options/CameraSpecificOptionFX3Bool.h"
#include "camera/options/CameraSpecificOptionFX3DebugIOLine.h"
#include "camera/options/CameraSpecificOptionFX3GainOffsetPreset.h"
#include "camera/options/CameraSpecificOptionFX3UShort.h"
#include "camera/options/CameraSpecificOptionFX3UShort455.h"
#include "camera/options/CameraSpecificOptionFX3UShortRange.h"
#include "camera/options/CameraSpecificOptionFX3Version.h"
#include "support/camera/Fx3OptionsFixture.h"

using namespace VexaCore;
using namespace VexaTest;
using Bytes = VexaSim::SimFx3Camera::Bytes;

namespace {

constexpr uint16_t Code = 0x510;   // sent as 10 05

// One write of an option kind: how the option is made (after the camera was seeded), the block
// written and a fault, then the result, the commands that travelled, what the option holds
// afterwards (its block as GetDataFrom gives it) and what its listener heard.
struct WriteRow
{
    const char* name;
    // Null means the camera keeps the zeros the loop has just stored.
    std::function<void(VexaSim::SimFx3Camera&)> seed;
    // Called between seed and fault, so construction reads the seeded value and is not hit by the
    // failure meant for the write.
    std::function<std::unique_ptr<ICameraSpecificOption>(IFX3Device*)> make;
    WireBytes block;
    int length;   // -1: the block's size
    // Passes a null pointer while length may still claim bytes, so the pointer has to be checked
    // as well as the length.
    bool nullBlock;
    std::function<void(VexaSim::SimFx3Camera&)> fault;
    // 0 is success, 1 a block that is null or too short, 7 a failed exchange with the camera.
    int result;
    // A send shows the code and its words low byte first, so 0x1234 to 0x510 is "send 10 05 34
    // 12". A read shows the code as a plain number and the byte count, as in "read 0510 x2".
    std::vector<std::string> sent;
    std::string heldAfter;
    // In the order heard. MakeBool is the one factory that attaches a listener, so an empty list
    // in the rows of other kinds says nothing about whether they notify.
    std::vector<bool> told;
};

// The factories share a signature that takes just the device, so the listener reaches MakeBool
// through this variable. It must be null or point at a live record whenever MakeBool runs.
ListenerRecord* listener = nullptr;

std::unique_ptr<ICameraSpecificOption> MakeBool(IFX3Device* device)
{
    auto option = std::make_unique<CameraSpecificOptionFX3Bool>(12, Code, device);
    option->SetListener(listener);
    return option;
}
std::unique_ptr<ICameraSpecificOption> MakeUShort(IFX3Device* device)
{
    return std::make_unique<CameraSpecificOptionFX3UShort>(15, Code, device);
}
std::unique_ptr<ICameraSpecificOption> MakeUShort455(IFX3Device* device)
{
    return std::make_unique<CameraSpecificOptionFX3UShort455>(14, Code, device);
}
// The maximum of 24 appears as 18 00 in both the sent word and the held block.
std::unique_ptr<ICameraSpecificOption> MakeRange(IFX3Device* device)
{
    return std::make_unique<CameraSpecificOptionFX3UShortRange>(5, Code, device, 0, 24);
}
// The minimum of 1 leaves a 16-bit value below it, so a written 0 can show the clamp upwards. The
// maximum is the largest 16-bit word.
std::unique_ptr<ICameraSpecificOption> MakeDelay(IFX3Device* device)
{
    return std::make_unique<CameraSpecificOptionFX3UShortRange>(62, Code, device, 1, 65535);
}
// Uses its own code, 0x503, so the seeds and faults placed on Code do not touch it and the loop
// has to reset 0x503 separately.
std::unique_ptr<ICameraSpecificOption> MakePreset(IFX3Device* device)
{
    return std::make_unique<CameraSpecificOptionFX3GainOffsetPreset>(3, 0x503, device);
}
std::unique_ptr<ICameraSpecificOption> MakeVersion(IFX3Device* device)
{
    return std::make_unique<CameraSpecificOptionFX3Version>(
        201, device, CameraSpecificOptionFX3Version::Half::FPGA);
}
// Sets 4 first, so that a later 4 is no change while a 9 is a new value. The send this causes
// happens before the row's fault is installed and is dropped from the transcript by Forget.
std::unique_ptr<ICameraSpecificOption> MakeDebugLine(IFX3Device* device)
{
    auto line = std::make_unique<CameraSpecificOptionFX3DebugIOLine>(100, 0x801, 0x811, device);
    line->SetValue(4);
    return line;
}

// Run before construction, this makes a bool option start as true, which the rows that switch it
// off depend on.
void True(VexaSim::SimFx3Camera& camera)
{
    camera.SetWord(Code, 1);
}
// Makes the write itself fail, so no read-back is expected after it, unlike with FailReadBack.
void FailCommand(VexaSim::SimFx3Camera& camera)
{
    camera.FailCommand(Code);
}
// The write still goes out and the failure comes with the answer to the read that follows. The
// option must then report 7 and keep its earlier value, although the command was sent.
void FailReadBack(VexaSim::SimFx3Camera& camera)
{
    camera.OnAnswer(Code, [](uint16_t, Bytes&) { return static_cast<int>(LIBUSB_ERROR_PIPE); });
}
// Plays a camera with a tighter limit than the option's own. A written 30 is clamped to 24 and
// sent as 18 00, the camera answers 20, and the held value must be that 20 (14 00), not the 24
// that was sent.
void AtMost20(VexaSim::SimFx3Camera& camera)
{
    camera.OnAnswer(Code, [](uint16_t, Bytes& answer) {
        // The shift binds tighter than the or, so bytes 18 00 join to 24. The cap of 20 fits in
        // one byte, which allows the answer's high byte to be a plain 0.
        const int value = std::min(answer[0] | answer[1] << 8, 20);
        answer = {static_cast<unsigned char>(value), 0};
        return 0;
    });
}

// The held block has a layout per kind. A bool is one byte and a 16-bit kind one word. A range is
// minimum, maximum and current value, so 00 00 18 00 14 00 is 0, 24 and 20. A preset is a
// has-value byte, then gain and offset, although a write carries just those two words. A debug
// line is the word last set, then a level byte.
std::vector<WriteRow> WriteRows()
{
    const WireBytes none;
    // The first two rows fix how a bool treats byte 2. While the option is false it counts as no
    // change and nothing is sent; while the option is true it is sent unconverted as 02 00, and
    // the 2 read back gives true again, which the listener hears. Changing the comparison or
    // converting the byte before sending would break one of them.
    return {
        {"bool: byte 2 while false is false again",
         nullptr,
         MakeBool,
         {2},
         -1,
         false,
         nullptr,
         0,
         {},
         "00",
         {}},
        {"bool: byte 2 while true goes as it is",
         True,
         MakeBool,
         {2},
         -1,
         false,
         nullptr,
         0,
         {"send 10 05 02 00", "read 0510 x2"},
         "01",
         {true}},
        {"bool: byte 0 while true turns it off",
         True,
         MakeBool,
         {0},
         -1,
         false,
         nullptr,
         0,
         {"send 10 05 00 00", "read 0510 x2"},
         "00",
         {false}},
        {"bool: byte 1 while true sends nothing",
         True,
         MakeBool,
         {1},
         -1,
         false,
         nullptr,
         0,
         {},
         "01",
         {}},
        {"bool: a failed write keeps the value",
         True,
         MakeBool,
         {0},
         -1,
         false,
         FailCommand,
         7,
         {"failed send 10 05 00 00"},
         "01",
         {}},
        {"bool: a failed read-back keeps the value",
         True,
         MakeBool,
         {0},
         -1,
         false,
         FailReadBack,
         7,
         {"send 10 05 00 00", "failed read 0510 x2"},
         "01",
         {}},
        {"bool: an empty block", True, MakeBool, none, 0, false, nullptr, 1, {}, "01", {}},
        {"bool: a null block that claims a byte",
         True,
         MakeBool,
         none,
         1,
         true,
         nullptr,
         1,
         {},
         "01",
         {}},
        {"16-bit: the word goes and is read back",
         nullptr,
         MakeUShort,
         {0x34, 0x12},
         -1,
         false,
         nullptr,
         0,
         {"send 10 05 34 12", "read 0510 x2"},
         "34 12",
         {}},
        {"16-bit: one byte is short",
         nullptr,
         MakeUShort,
         {0x34},
         -1,
         false,
         nullptr,
         1,
         {},
         "00 00",
         {}},
        {"16-bit: a failed write keeps the value",
         nullptr,
         MakeUShort,
         {0x34, 0x12},
         -1,
         false,
         FailCommand,
         7,
         {"failed send 10 05 34 12"},
         "00 00",
         {}},
        {"IMX455 kind: 5 goes as 1",
         nullptr,
         MakeUShort455,
         {5, 0},
         -1,
         false,
         nullptr,
         0,
         {"send 10 05 01 00", "read 0510 x2"},
         "01 00",
         {}},
        {"IMX455 kind: 2 goes as 1",
         nullptr,
         MakeUShort455,
         {2, 0},
         -1,
         false,
         nullptr,
         0,
         {"send 10 05 01 00", "read 0510 x2"},
         "01 00",
         {}},
        {"IMX455 kind: 0 goes as 0",
         True,
         MakeUShort455,
         {0, 0},
         -1,
         false,
         nullptr,
         0,
         {"send 10 05 00 00", "read 0510 x2"},
         "00 00",
         {}},
        {"range: above the maximum goes as the maximum",
         nullptr,
         MakeRange,
         {30, 0},
         -1,
         false,
         nullptr,
         0,
         {"send 10 05 18 00", "read 0510 x2"},
         "00 00 18 00 18 00",
         {}},
        {"range: the value read back is kept",
         nullptr,
         MakeRange,
         {30, 0},
         -1,
         false,
         AtMost20,
         0,
         {"send 10 05 18 00", "read 0510 x2"},
         "00 00 18 00 14 00",
         {}},
        {"range: below the minimum goes as the minimum",
         nullptr,
         MakeDelay,
         {0, 0},
         -1,
         false,
         nullptr,
         0,
         {"send 10 05 01 00", "read 0510 x2"},
         "01 00 FF FF 01 00",
         {}},
        {"range: a failed read-back keeps the value",
         nullptr,
         MakeRange,
         {3, 0},
         -1,
         false,
         FailReadBack,
         7,
         {"send 10 05 03 00", "failed read 0510 x2"},
         "00 00 18 00 00 00",
         {}},
        {"range: one byte is short",
         nullptr,
         MakeRange,
         {3},
         -1,
         false,
         nullptr,
         1,
         {},
         "00 00 18 00 00 00",
         {}},
        {"preset: gain and offset go as two words",
         nullptr,
         MakePreset,
         {0x34, 0x12, 0x78, 0x56},
         -1,
         false,
         nullptr,
         0,
         {"send 03 05 34 12 78 56", "read 0503 x6"},
         "01 34 12 78 56",
         {}},
        {"preset: three bytes are short",
         nullptr,
         MakePreset,
         {1, 2, 3},
         -1,
         false,
         nullptr,
         1,
         {},
         "00 00 00 00 00",
         {}},
        {"version: a write changes nothing",
         nullptr,
         MakeVersion,
         {9, 9, 9, 9, 9, 9},
         -1,
         false,
         nullptr,
         0,
         {},
         "00 00 00 00 00 00",
         {}},
        {"debug line: a new value goes with the write code",
         nullptr,
         MakeDebugLine,
         {9, 0},
         -1,
         false,
         nullptr,
         0,
         {"send 01 08 09 00"},
         "09 00 00",
         {}},
        {"debug line: the last value set sends nothing",
         nullptr,
         MakeDebugLine,
         {4, 0},
         -1,
         false,
         nullptr,
         0,
         {},
         "04 00 00",
         {}},
        {"debug line: a failed write keeps the last value",
         nullptr,
         MakeDebugLine,
         {9, 0},
         -1,
         false,
         [](VexaSim::SimFx3Camera& c) { c.FailCommand(0x801); },
         7,
         {"failed send 01 08 09 00"},
         "04 00 00",
         {}},
        {"debug line: one byte is short",
         nullptr,
         MakeDebugLine,
         {9},
         -1,
         false,
         nullptr,
         1,
         {},
         "04 00 00",
         {}},
    };
}

}   // namespace

class OptionKinds : public Fx3OptionsFixture
{
protected:
    // The option's block as GetDataFrom gives it (12 bytes offered).
    std::string Held(ICameraSpecificOption& option)
    {
        uint8_t out[12] = {};
        // Starts at -1 so that a call which never sets the length shows up as an empty string,
        // thanks to the max below, instead of forming a range that ends before it begins.
        int outLength = -1;
        EXPECT_EQ(option.GetDataFrom(out, sizeof out, outLength), 0);
        return Spaced(WireBytes(out, out + std::max(outLength, 0)));
    }
};

TEST_F(OptionKinds, AWriteSendsWhatTheKindSendsAndKeepsWhatTheBridgeReadsBack)
{
    // The rows share one camera, so codes, answer hook and listener are put back for each row. A
    // row must not depend on the one before it.
    for (const WriteRow& row : WriteRows()) {
        SCOPED_TRACE(row.name);
        Camera().SetValue(Code, Word(0));
        Camera().SetValue(0x503, Words({0, 0, 0}));
        Camera().OnAnswer(Code, nullptr);
        if (row.seed)
            row.seed(Camera());
        // Declared before the option and therefore destroyed after it, so the option's listener
        // pointer stays valid for the option's whole life.
        ListenerRecord heard;
        listener = &heard;
        std::unique_ptr<ICameraSpecificOption> option = row.make(fx3.get());
        if (row.fault)
            row.fault(Camera());
        // Drops the traffic of construction, such as the first reads and the debug line's initial
        // send, so the transcript holds the row's write alone.
        Forget();

        const int length = row.length < 0 ? static_cast<int>(row.block.size()) : row.length;
        EXPECT_EQ(option->SetDataFrom(row.nullBlock ? nullptr : row.block.data(), length),
                  row.result);

        // Compared before Held is called, because reading a debug line's block asks the camera for
        // the level and would add a command here.
        EXPECT_EQ(Transcript(), row.sent);
        Camera().OnAnswer(Code, nullptr);
        EXPECT_EQ(Held(*option), row.heldAfter);
        EXPECT_EQ(heard.told, row.told);
        // The record goes out of scope here, and MakeBool is used again by the next test, which
        // must not attach a dangling listener.
        listener = nullptr;
    }
}

TEST_F(OptionKinds, AReadNeedsTheKindsBlockAndTellsTheBytesWrittenOnlyOnSuccess)
{
    Camera().SetWord(Code, 1);
    Camera().SetValue(0x503, Words({1, 10, 20}));
    SetVersions({1, 2, 3, 4, 5, 6});
    std::vector<std::unique_ptr<ICameraSpecificOption>> options;
    for (auto make : {MakeBool, MakeUShort, MakeRange, MakePreset, MakeVersion, MakeDebugLine})
        options.push_back(make(fx3.get()));
    // Block sizes in the order of the factories above: a range is three words, a preset one byte
    // and two words, a version three words, a debug line one word and one byte.
    const int needs[] = {1, 2, 6, 5, 6, 3};
    Forget();

    for (size_t i = 0; i < options.size(); ++i) {
        SCOPED_TRACE("option " + std::to_string(options[i]->GetID()));
        uint8_t out[8] = {};
        // The -1 tells a length that was set to 0 from one that was left alone.
        int outLength = -1;
        // One byte too few is refused outright, with no partial block. For the bool this offers 0
        // bytes.
        EXPECT_EQ(options[i]->GetDataFrom(out, needs[i] - 1, outLength), 1);
        EXPECT_EQ(outLength, 0);
        outLength = -1;
        EXPECT_EQ(options[i]->GetDataFrom(nullptr, needs[i], outLength), 1);
        EXPECT_EQ(outLength, 0);
        // Eight bytes are offered, more than any of these kinds needs, so the length must be the
        // count written and not the buffer size.
        EXPECT_EQ(options[i]->GetDataFrom(out, sizeof out, outLength), 0);
        EXPECT_EQ(outLength, needs[i]);
    }
    // One read in total also shows that the refused calls do not reach the camera, not even for
    // the debug line.
    EXPECT_EQ(Transcript(), std::vector<std::string>{"read 0811 x2"}) << "only the debug line asks";
}

TEST_F(OptionKinds, APresetReadsThreeWordsAndFallsBackToOneAndOne)
{
    Camera().SetValue(0x503, Words({1, 10, 20}));
    // Built before the reads start to fail, so it holds 1, 10 and 20, given as 01 0A 00 14 00: the
    // first word shrinks to a byte, the others stay two bytes each.
    CameraSpecificOptionFX3GainOffsetPreset kept(3, 0x503, fx3.get());
    FailReads(0x503);
    // With its first read failing it has no value, but gain and offset are 1 and not 0.
    CameraSpecificOptionFX3GainOffsetPreset failed(3, 0x503, fx3.get());

    uint8_t out[5] = {};
    int outLength = 0;
    ASSERT_EQ(kept.GetDataFrom(out, 5, outLength), 0);
    EXPECT_EQ(Spaced(WireBytes(out, out + 5)), "01 0A 00 14 00");
    ASSERT_EQ(failed.GetDataFrom(out, 5, outLength), 0);
    EXPECT_EQ(Spaced(WireBytes(out, out + 5)), "00 01 00 01 00");
}

TEST_F(OptionKinds, AVersionTakesItsHalfOfTheBlockAndLogsEachGoodRead)
{
    SetVersions({1, 2, 3, 4, 5, 6});
    // The block holds six words; the bridge takes the first three and the FPGA the last three.
    CameraSpecificOptionFX3Version bridge(200, fx3.get(),
                                          CameraSpecificOptionFX3Version::Half::Bridge);
    CameraSpecificOptionFX3Version fpga(201, fx3.get(), CameraSpecificOptionFX3Version::Half::FPGA);
    EXPECT_EQ(
        log.Lines(),
        (std::vector<std::string>{"SonyIMX Version FX3: 1.2.3", "SonyIMX Version FPGA: 4.5.6"}));
    // Packing the numbers as digits makes a swapped pair visible: 1, 2 and 3 must give 123.
    EXPECT_EQ(bridge.GetMajor() * 100 + bridge.GetMinor() * 10 + bridge.GetPatch(), 123);
    EXPECT_EQ(fpga.GetMajor() * 100 + fpga.GetMinor() * 10 + fpga.GetPatch(), 456);

    Camera().FailRequest(0xC2, LIBUSB_ERROR_PIPE);
    log.Clear();
    EXPECT_FALSE(fpga.Reload());
    EXPECT_EQ(fpga.GetMajor(), 4) << "a failed read keeps the numbers";
    EXPECT_EQ(log.Count("SonyIMX Version"), 0u);

    // Here the failure strikes the read during construction, so there are no earlier numbers to
    // keep and they stay at zero.
    Camera().FailRequest(0xC2, LIBUSB_ERROR_PIPE);
    CameraSpecificOptionFX3Version never(201, fx3.get(),
                                         CameraSpecificOptionFX3Version::Half::FPGA);
    EXPECT_EQ(never.GetMajor() + never.GetMinor() + never.GetPatch(), 0);
}

// The block mixes two sources: the word comes from the last SetValue, the level byte from a fresh
// read of 0x811. So the level follows the camera while 04 00 stays, and a failed level read fails
// the whole call with length 0.
TEST_F(OptionKinds, ADebugLineReadsItsLevelEachTime)
{
    CameraSpecificOptionFX3DebugIOLine line(100, 0x801, 0x811, fx3.get());
    ASSERT_EQ(line.SetValue(4), 0);
    Camera().SetWord(0x811, 1);
    uint8_t out[3] = {};
    int outLength = 0;

    ASSERT_EQ(line.GetDataFrom(out, 3, outLength), 0);
    EXPECT_EQ(Spaced(WireBytes(out, out + 3)), "04 00 01");
    Camera().SetWord(0x811, 0);
    ASSERT_EQ(line.GetDataFrom(out, 3, outLength), 0);
    EXPECT_EQ(Spaced(WireBytes(out, out + 3)), "04 00 00");
    FailReads(0x811);
    EXPECT_EQ(line.GetDataFrom(out, 3, outLength), 7);
    EXPECT_EQ(outLength, 0);
}

TEST_F(OptionKinds, ACopyHoldsItsOwnValuesAndSharesTheDeviceAndListener)
{
    ListenerRecord heard;
    CameraSpecificOptionFX3Bool original(12, Code, fx3.get());
    original.SetListener(&heard);
    // The copy gets its own value but the same device and listener pointers. Writing 1 through it
    // changes the camera and is heard once, while the original goes on holding false.
    CameraSpecificOptionFX3Bool copy = original;
    const uint8_t on[1] = {1};

    ASSERT_EQ(copy.SetDataFrom(on, 1), 0);

    EXPECT_TRUE(copy.GetValue());
    EXPECT_FALSE(original.GetValue()) << "values are duplicated";
    EXPECT_EQ(heard.told, std::vector<bool>{true}) << "the listener is shared";
    EXPECT_EQ(Camera().Value(Code), Word(1)) << "the device is shared";
}
