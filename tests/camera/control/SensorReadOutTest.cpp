/*
 * Sends exposures through SendReadCCD and checks the bytes on the wire, the wait that follows, the
 * log and the locking. A table gives each family's window, flags and expected traffic; the loop
 * starts a new rig per row and captures the sleeps, so no real time passes. A second table covers
 * how the wait is cut to whole milliseconds and what failing transfers do to the result. The last
 * two tests use a fake lock without a rig: one read-out throws, the other belongs to a camera that
 * sends nothing but still waits.
 */
#include <gtest/gtest.h>

#include <string>
#include <tuple>
#include <vector>

#include "camera/control/VexaCameraControlOstra.h"
#include "core/deferred/ICameraIO.h"
#include "support/camera/SensorCommandFixture.h"
#include "support/common/ErrorReportProbe.h"

using namespace VexaCore;
using namespace VexaTest;
using VexaSim::SimFx2CameraCommand;

namespace {

// Holds the last four arguments of SendReadCCD in their order, which designated initialisers must
// follow too.
struct Flags
{
    bool bias = false;
    bool micro = false;
    bool overlapped = false;
    bool trigger = false;
};

// One read-out: the family, what the exposure asks, and either every step the camera sees or
// some bytes of the read-out command's arguments (index, mask, value).
struct ReadOutRow
{
    const char* name;
    VexaCameraType type;
    PlainExposure exposure;
    float time;
    Flags flags;
    std::vector<std::string> steps;
    // Each entry is an index, a mask and the value expected after masking. An empty list here or
    // in steps skips that comparison instead of expecting nothing.
    std::vector<std::tuple<int, int, int>> argumentBytes;
};

// The starts 10 and 20 are sent as 11 and 21, and the ends as 111 (10 + 1 + 100) and 71 (20 + 1 +
// 50). These are the 0B, 15, 6F and 47 of the first row, each with a zero high byte after it.
PlainExposure VymWindow()
{
    PlainExposure e;
    e.xBin = 2;
    e.yBin = 1;
    e.xStart = 10;
    e.yStart = 20;
    e.xNum = 100;
    e.yNum = 50;
    e.subSample = true;
    return e;
}

// The sizes 1000 and 800 go out low byte first, as E8 03 and 20 03. The bins and starts keep their
// defaults, seen in the row as 1, 1, 0 and 0.
PlainExposure ZelkWindow()
{
    PlainExposure e;
    e.xNum = 1000;
    e.yNum = 800;
    e.switchAmplifier = true;
    e.dark = true;
    return e;
}

// The sizes 1600 and 1200 go out high byte first, as 06 40 and 04 B0, the reverse of the Zelk
// order. The time 2500 becomes 09 C4 in the same way.
PlainExposure SciWindow(bool eightBit = true)
{
    PlainExposure e;
    e.xBin = 2;
    e.yBin = 2;
    e.xStart = 8;
    e.yStart = 4;
    e.xNum = 1600;
    e.yNum = 1200;
    e.preview = true;
    e.eightBit = eightBit;
    return e;
}

// Takes the exposure by value, so the change works on a copy and the caller's exposure stays as it
// was for other rows.
template <class Fn>
PlainExposure With(PlainExposure e, Fn change)
{
    change(e);
    return e;
}

std::vector<ReadOutRow> ReadOutRows()
{
    using T = VexaCameraType;
    // The Brivo time goes to register 5 in twelve bits: 1500 is 0x5DC and is sent as 55 DC, while
    // 5000 is 0x1388, loses its top digit and is sent as 53 88. A time of exactly 0 takes its own
    // path, with a 100 ms pause and 1000 (0x3E8) in the register. The time 0.5 is not zero, so it
    // takes the timed path, and only there is it cut to 0.
    const PlainExposure brivo;
    return {
        {"Vym carries the window moved by the start offsets",
         T::CameraTypeVym,
         VymWindow(),
         300.0f,
         {.trigger = true},
         {"I2C 56 79 6D 06 2C 02 01 0B 00 15 00 6F 00 47 00 02 83", "Sleep 300"},
         {}},
        {"Vym bias and over-sampled",
         T::CameraTypeVym,
         With(VymWindow(), [](PlainExposure& e) { e.overSampled = true; }),
         300.0f,
         {.bias = true, .trigger = true},
         {},
         {{12, 0xFF, 0xC0}}},
        {"Vym preview",
         T::CameraTypeVym,
         With(VymWindow(), [](PlainExposure& e) { e.preview = true; }),
         300.0f,
         {.trigger = true},
         {},
         {{11, 0xFF, 0x03}}},
        {"Zelk frame on the parallel bus",
         T::CameraTypeZelk,
         ZelkWindow(),
         1500.0f,
         {.overlapped = true},
         {"Parallel 43 00 4D 00 44 00 06 00 DC 05 01 00 01 00 00 00 00 00 E8 03 20 03 43 18",
          "Sleep 1500"},
         {}},
        {"Zelk micro exposure carries microseconds",
         T::CameraTypeZelk,
         ZelkWindow(),
         500.0f,
         {.micro = true},
         {},
         {{0, 0xFF, 0xF4}, {1, 0xFF, 0x01}, {15, 0x04, 0x04}}},
        {"SciCam read-out on the CMD channel",
         T::CameraTypeSciCam,
         SciWindow(),
         2500.0f,
         {},
         {"SPI 43 4D 44 06 09 C4 00 02 00 02 00 08 00 04 06 40 04 B0 21 02", "Sleep 2500"},
         {}},
        {"SciCam bias frame",
         T::CameraTypeSciCam,
         SciWindow(),
         2500.0f,
         {.bias = true},
         {},
         {{15, 0xFF, 0x00}}},
        {"SonySci without a trigger",
         T::CameraTypeSonySci,
         SciWindow(),
         2500.0f,
         {},
         {},
         {{14, 0xFF, 0x21}, {15, 0xFF, 0x43}}},
        {"SonySci awaiting a trigger",
         T::CameraTypeSonySci,
         SciWindow(),
         2500.0f,
         {.trigger = true},
         {},
         {{15, 0xFF, 0xC3}}},
        {"Brivo continuous",
         T::CameraTypeBrivo,
         With(brivo, [](PlainExposure& e) { e.continuous = true; }),
         1500.0f,
         {},
         {"Kv 20 A0", "Kv 5F FF", "Sleep 1500"},
         {}},
        {"Brivo zero time waits and writes 1000",
         T::CameraTypeBrivo,
         brivo,
         0.0f,
         {},
         {"Kv 24 A0", "Sleep 100", "Kv 53 E8", "Sleep 0"},
         {}},
        {"Brivo timed",
         T::CameraTypeBrivo,
         brivo,
         1500.0f,
         {},
         {"Kv 27 A0", "Kv 55 DC", "Sleep 1500"},
         {}},
        {"Brivo timed preview",
         T::CameraTypeBrivo,
         With(brivo, [](PlainExposure& e) { e.preview = true; }),
         1500.0f,
         {},
         {"Kv 23 B0", "Kv 55 DC", "Sleep 1500"},
         {}},
        {"Brivo below 1 ms is timed, not zero",
         T::CameraTypeBrivo,
         brivo,
         0.5f,
         {},
         {"Kv 27 A0", "Kv 50 00", "Sleep 0"},
         {}},
        {"Brivo keeps 12 bits of the time",
         T::CameraTypeBrivo,
         brivo,
         5000.0f,
         {},
         {"Kv 27 A0", "Kv 53 88", "Sleep 5000"},
         {}},
    };
}

}   // namespace

class SensorReadOut : public SensorCommandFixture
{};

TEST_F(SensorReadOut, EachFamilyPutsTheExposureOnItsWireAndWaitsUnderTheLock)
{
    for (const ReadOutRow& row : ReadOutRows()) {
        SCOPED_TRACE(row.name);
        Fx2CameraRig& rig = Begin(row.type);
        auto sleeps = rig.journal.CaptureSleeps();
        int startsBeforeCommands = 0;
        // Counts the commands that arrive when the start line is already in the log. If the count
        // equals the number of commands, the line came before the first of them.
        rig.OnCommand([&](const SimFx2CameraCommand&) {
            startsBeforeCommands += log.Contains("\tDoSendReadCCDWithDelay Start!") ? 1 : 0;
        });
        PlainExposure exposure = row.exposure;

        EXPECT_TRUE(control->SendReadCCD(&exposure, row.time, row.flags.bias, row.flags.micro,
                                         row.flags.overlapped, row.flags.trigger));

        const auto commands = rig.Controller().Commands();
        ASSERT_FALSE(commands.empty());
        EXPECT_EQ(startsBeforeCommands, static_cast<int>(commands.size()));
        if (!row.steps.empty()) {
            EXPECT_EQ(Steps(), row.steps);
        }
        for (const auto& [index, mask, value] : row.argumentBytes) {
            // The read-out is the last command sent, and the indexes count from the first byte
            // after its command code.
            const std::vector<uint8_t>& arguments = commands.back().arguments;
            ASSERT_LT(static_cast<size_t>(index), arguments.size());
            EXPECT_EQ(arguments[static_cast<size_t>(index)] & mask, value) << "byte " << index;
        }
        if (row.type == VexaCameraType::CameraTypeZelk) {
            // The frame is committed with command 10.
            const auto bridge = rig.Bridge().Commands();
            // The place is the command's index in the bridge's own list, which leads from the
            // decoded read-out to the raw command that carried it.
            ASSERT_LT(static_cast<size_t>(commands.back().place), bridge.size());
            EXPECT_EQ(bridge[static_cast<size_t>(commands.back().place)].command, 10);
        }
        if (row.type == VexaCameraType::CameraTypeBrivo) {
            EXPECT_EQ(rig.brivo.GetValue(), 0x20) << "the read-out sets the amplifier bit";
        }
        EXPECT_EQ(Unlocked(), std::vector<std::string>{});
        EXPECT_TRUE(rig.io.Balanced());
        // Exactly one per row holds because each row begins with an empty log.
        EXPECT_EQ(log.Count("\tDoSendReadCCDWithDelay Done!!"), 1u);
    }
}

TEST_F(SensorReadOut, TheWaitTruncatesTheTimeAndAFailedCommandNeitherWaitsNorFinishes)
{
    struct Row
    {
        const char* name;
        VexaCameraType type;
        float time;
        bool micro;
        bool failEveryTransfer;
        bool result;
        int wait;   // the wait after the command, -1 for none
        bool done;
    };
    // A micro time of 500 us is half a millisecond and is cut to 0. The failing rows differ in
    // what the family reports: SciCam answers false, which ends the read-out without a wait or a
    // done line, while Vym answers true although its writes fail, so the full 1200 ms still
    // follow.
    const Row rows[] = {
        {"Zelk 2.9 ms sleeps 2 ms", VexaCameraType::CameraTypeZelk, 2.9f, false, false, true, 2,
         true},
        {"Zelk micro 500 us sleeps nothing", VexaCameraType::CameraTypeZelk, 500.0f, true, false,
         true, 0, true},
        {"SciCam with an SPI fault answers false", VexaCameraType::CameraTypeSciCam, 2500.0f, false,
         true, false, -1, false},
        {"Vym whose every I2C write fails still waits", VexaCameraType::CameraTypeVym, 1200.0f,
         false, true, true, 1200, true},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        Fx2CameraRig& rig = Begin(row.type);
        auto sleeps = rig.journal.CaptureSleeps();
        if (row.failEveryTransfer) {
            if (row.type == VexaCameraType::CameraTypeSciCam)
                rig.Board().WithSpi([](VexaSim::SimFx2Spi& spi) { spi.FailChunk(1); });
            else
                FailEveryBridgeCommand();
        }
        PlainExposure exposure = SciWindow(false);

        EXPECT_EQ(control->SendReadCCD(&exposure, row.time, false, row.micro, false, false),
                  row.result);

        std::vector<int> slept;
        for (const JournalEntry& entry : rig.journal.Entries("Sleep"))
            slept.push_back(static_cast<int>(entry.ints.at(0)));
        if (row.wait < 0) {
            EXPECT_EQ(slept, std::vector<int>{});
        } else {
            // A failing sender pauses between its own tries first.
            ASSERT_FALSE(slept.empty());
            EXPECT_EQ(slept.back(), row.wait);
            // A wait of 0 is recorded as a sleep as well, so an undisturbed row has exactly one
            // entry. More are expected only where transfers fail.
            EXPECT_EQ(slept.size() == 1, !row.failEveryTransfer);
        }
        EXPECT_EQ(log.Contains("\tDoSendReadCCDWithDelay Start!"), true);
        EXPECT_EQ(log.Contains("\tDoSendReadCCDWithDelay Done!!"), row.done);
        EXPECT_EQ(Unlocked(), std::vector<std::string>{});
        EXPECT_TRUE(rig.io.Balanced());
        // Removes this row's faults so that the next row starts without them.
        bus.ClearFaults();
    }
}

namespace {

// A family whose read-out command throws.
class ThrowingReadOut : public VexaCameraControlBase
{
public:
    using VexaCameraControlBase::VexaCameraControlBase;

protected:
    void DoClearCCD(bool) override {}
    void DoClearVReg() override {}
    void DoEnableAmplifier(bool) override {}
    // The exception leaves the family's own code, so the base class has to catch it, release the
    // lock, report it once and turn it into false.
    bool DoSendReadCCD(const ReadCCDDetails&) override { throw std::runtime_error("camera"); }
    void DoCleanUpAfterCancel() override {}
};

}   // namespace

TEST(SensorReadOutOutsideTheRig, AThrowingReadOutIsReportedOnceAndAnswersFalse)
{
    ErrorReportProbe reports;
    FakeCameraIO io;
    // A null device is enough, because none of the overrides touches the camera.
    ThrowingReadOut control(nullptr, &io);
    PlainExposure exposure;

    EXPECT_FALSE(control.SendReadCCD(&exposure, 10.0f, false, false, false, false));

    EXPECT_EQ(reports.Count("Perform Task"), 1);
    EXPECT_EQ(reports.Total(), 1);
    EXPECT_TRUE(io.Balanced());
    EXPECT_EQ(io.LockCount(), 1);
}

TEST(SensorReadOutOutsideTheRig, TheFlyCaptureCameraSendsNothingAndStillWaitsForTheTime)
{
    RecordingLog log;
    FakeCameraIO io;
    VexaCameraControlOstra control(nullptr, &io, nullptr, VexaCameraControlOstra::TriggerRegister);
    PlainExposure exposure;
    VexaCore::Platform::ScopedSleepRecorder sleeps;

    EXPECT_TRUE(control.SendReadCCD(&exposure, 40.0f, false, false, false, false));
    control.ClearCCD(false);
    control.ClearVReg();
    control.EnableAmplifier(true);
    control.CleanUpAfterCancel();

    EXPECT_EQ(sleeps.Sleeps(), std::vector<int>{40});
    // Both the start line and the done line contain this text, hence two.
    EXPECT_EQ(log.Count("DoSendReadCCDWithDelay"), 2u);
    EXPECT_EQ(control.GetTriggerRegister(), 0x62C);
    // Five calls take one lock each, although none of them sends anything.
    EXPECT_EQ(io.LockCount(), 5);
    EXPECT_TRUE(io.Balanced());
}
