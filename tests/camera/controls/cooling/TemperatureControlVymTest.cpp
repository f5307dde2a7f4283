/*
 * Drives the Vym temperature control against a simulated camera and checks which commands it
 * sends, whether the I/O lock was held, how long it pauses and what it answers. `cooler` is the
 * simulated camera's side and is programmed first; `Make` then builds the object under test, whose
 * constructor probes the camera and, if that succeeds, refreshes once. Because `Make` also stops
 * the worker, later refreshes come from a direct `ThreadPass` or from a command that ends with
 * one. `TakeSteps` empties the recorded steps and frames, so its place among the checks matters.
 */
#include "camera/controls/cooling/TemperatureControlVym.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "support/camera/Fx2CoolingFixture.h"
#include "support/common/HexText.h"

using namespace VexaCore;
using namespace VexaTest;
using Sensor = VexaSim::SimFx2CoolerModel::Sensor;

namespace {

using StepList = std::vector<std::string>;

// A Vym cooler on the simulated camera with the system's sender, reader, I2C and parallel bus.
// Sleeps of the test thread are journaled, not spent; the worker is stopped right after
// construction, so every later step is the test's own.
class VymCooler : public Fx2CoolingFixture
{
protected:
    // Makes the pass and the worker query public, so that a test can run one refresh on its own
    // thread, where sleeps are journaled.
    class Cooler : public TemperatureControlVym
    {
    public:
        using TemperatureControlVym::TemperatureControlVym;
        using TemperatureControlVym::ThreadPass;
        using TemperatureControlVym::WorkerRunning;
    };

    void SetUp() override
    {
        Fx2CoolingFixture::SetUp();
        StartCamera(VexaCameraType::CameraTypeVym);
        sleeps = Rig().journal.CaptureSleeps();
    }
    void TearDown() override
    {
        // The cooler holds raw pointers into the rig, so it has to go before the base class's
        // TearDown; the sleep recorder was taken from the rig's journal and goes before it too.
        control.reset();
        sleeps.reset();
        Fx2CoolingFixture::TearDown();
    }

    // Flags, limits and sensors that the probe should see must be set on `cooler` before this
    // call. Assigning over an existing cooler would build the new one while the old one still
    // lives, so tests that make several call `control.reset()` first.
    Cooler& Make(bool heater = false)
    {
        Fx2CameraRig& rig = Rig();
        control = std::make_unique<Cooler>(&rig.io, rig.sender.get(), rig.reader.get(),
                                           &rig.devices->i2c, &rig.devices->par, heater);
        control->StopAndJoin();
        return *control;
    }
    std::string LastFrame()
    {
        // Must be called before `TakeSteps`, which clears the frames together with the steps.
        const std::vector<std::string> frames = Rig().Frames();
        return frames.empty() ? "" : frames.back();
    }

    std::unique_ptr<VexaCore::Platform::ScopedSleepRecorder> sleeps;
    std::unique_ptr<Cooler> control;
};

// One refresh with a single sensor: the status query, then the sensor query and its pause. Another
// sensor adds another "I2C 37" and "Sleep 100". A command sent without the I/O lock would carry
// the suffix "unlocked" and fail the comparison.
const StepList Refresh = {"I2C 35", "I2C 37", "Sleep 100"};

StepList Then(StepList first, const StepList& more)
{
    first.insert(first.end(), more.begin(), more.end());
    return first;
}

}   // namespace

TEST_F(VymCooler, AsksCountInfoAndFirstSensorThenRefreshesUnderTheLock)
{
    cooler->SetSensors({{1, 186}, {1, 1023}});
    cooler->SetFlags(0x18);
    cooler->SetLimits(2, 9);
    Cooler& made = Make();
    EXPECT_EQ(TakeSteps(),
              Then({"I2C 36 unlocked", "I2C 34 unlocked", "Sleep 500", "I2C 37 unlocked",
                    "Sleep 100", "I2C 35"},
                   {"I2C 37", "Sleep 100", "I2C 37", "Sleep 100"}));
    EXPECT_EQ(Lines(),
              std::vector<std::string>({"** TemperatureControlVym **", "** Cooling Initialise 2 24",
                                        "\tHas Temp Control"}));
    int flags = 0, level = 0, minLevel = 0, maxLevel = 0, setPoint = 0;
    EXPECT_EQ(made.CoolingInfo(&flags, &level, &minLevel, &maxLevel, &setPoint), 0);
    EXPECT_EQ(std::vector<int>({flags, level, minLevel, maxLevel, setPoint}),
              std::vector<int>({0x18, 0, 2, 9, 0}));
    int temperature = 0;
    // Sensors are numbered from 1. The second one holds the 10-bit full scale, 1023, which
    // converts to 27000 hundredths of a degree.
    EXPECT_EQ(made.SensorInfo(2, &temperature), 0);
    EXPECT_EQ(temperature, 27000);
    EXPECT_FALSE(made.HasWindowHeater());
}

TEST_F(VymCooler, ANoAnswerDuringTheProbeLeavesTheCameraWithoutCooling)
{
    struct Row
    {
        const char* name;
        int silent;
        StepList steps;
    };
    // Each row silences one query of the probe, and no refresh follows. An unanswered count ends
    // it without a pause, while an unanswered info costs a second 500 ms.
    const Row rows[] = {
        {"count", 0x36, {"I2C 36 unlocked"}},
        {"info, with a second 500 ms",
         0x34,
         {"I2C 36 unlocked", "I2C 34 unlocked", "Sleep 500", "Sleep 500"}},
        {"first sensor",
         0x37,
         {"I2C 36 unlocked", "I2C 34 unlocked", "Sleep 500", "I2C 37 unlocked", "Sleep 100"}},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        control.reset();
        Rig().ClearTraffic();
        cooler->Silence(row.silent);
        Cooler& made = Make();
        EXPECT_EQ(TakeSteps(), row.steps);
        EXPECT_FALSE(made.WorkerRunning());
        // After a failed probe both commands answer 1. This differs from a camera that answered
        // the probe and later reports flags 0xFF, where they answer 0; neither case causes
        // traffic.
        EXPECT_EQ(made.SetCooling(0), 1);
        EXPECT_EQ(made.CoolerWarmUp(), 1);
        EXPECT_EQ(Steps(), StepList({}));
    }
}

TEST_F(VymCooler, TheHeaterIsQueriedUnderTheLockOnlyWhenTheCameraHasOne)
{
    cooler->SetHeater(5, -7, 9, 0x80);
    Cooler& heated = Make(true);
    const StepList steps = TakeSteps();
    // The size is asserted before indexing: five probe steps and three refresh steps put the query
    // at index 8. Its wait is made of ten sleeps of 1 ms.
    ASSERT_EQ(steps.size(), 5u + 3u + 1u + 10u);   // probe, first refresh, query
    EXPECT_EQ(steps[8], "I2C 3B");
    EXPECT_EQ(StepList(steps.begin() + 9, steps.end()), StepList(10, "Sleep 1"));
    int power = 0;
    EXPECT_TRUE(heated.HasWindowHeater());
    EXPECT_EQ(heated.GetWindowHeaterPower(&power), 0);
    EXPECT_EQ(power, 0x80);
    EXPECT_EQ(Steps(), StepList({}));

    // A new power goes out with the parameters the query found, then 1 ms.
    EXPECT_EQ(heated.SetWindowHeaterPower(200), 0);
    // After command 3C come the queried parameters 5, -7 and 9 as 05 F9 09, F9 being -7 in two's
    // complement; the last byte, C8, is the new power 200.
    EXPECT_EQ(LastFrame(), "56 79 6D 3C 05 F9 09 00 C8");
    EXPECT_EQ(TakeSteps(), StepList({"I2C 3C", "Sleep 1"}));
    EXPECT_EQ(cooler->HeaterState().power, 200);
    EXPECT_EQ(cooler->HeaterState().parameters[1], -7);

    // The same power again, and powers the byte cannot carry, send nothing and keep 200.
    EXPECT_EQ(heated.SetWindowHeaterPower(200), 0);
    EXPECT_EQ(heated.SetWindowHeaterPower(256), 1);
    EXPECT_EQ(heated.SetWindowHeaterPower(-1), 1);
    EXPECT_EQ(Steps(), StepList({}));
    EXPECT_EQ(heated.GetWindowHeaterPower(&power), 0);
    EXPECT_EQ(power, 200);
    EXPECT_EQ(cooler->HeaterState().sets, 1);

    control.reset();
    Rig().ClearTraffic();
    Cooler& unheated = Make(false);
    for (const std::string& step : TakeSteps())
        EXPECT_NE(step, "I2C 3B");
    EXPECT_EQ(unheated.SetWindowHeaterPower(10), 1);
}

TEST_F(VymCooler, TheRefreshStoresTheStatusAndConvertsEachReadingByItsOwnType)
{
    Cooler& made = Make();
    Rig().ClearTraffic();
    cooler->SetLevel(7);
    cooler->SetSetPoint(140);   // what -15 degrees is sent as; it reads back as -14.84
    cooler->SetSensors({{2, 745}});   // the camera now names a 12-bit sensor
    made.ThreadPass();
    EXPECT_EQ(TakeSteps(), Refresh);
    int flags = 0, level = 0, setPoint = 0;
    made.CoolingInfo(&flags, &level, nullptr, nullptr, &setPoint);
    // Count 140 gives 140 * 33000 / 1023 - 5999.5 = -1483.4, and cutting the fraction toward zero
    // leaves -1483.
    EXPECT_EQ(std::vector<int>({flags, level, setPoint}), std::vector<int>({0x10, 7, -1483}));
    int temperature = 0;
    EXPECT_EQ(made.SensorInfo(1, &temperature), 0);
    EXPECT_EQ(temperature, 4);   // 745 as a 12-bit count, not as a 10-bit one

    // A missing sensor reply is logged and the pass goes on.
    cooler->Silence(0x37);
    log.Clear();
    made.ThreadPass();
    EXPECT_TRUE(log.Contains("TemperatureControlStandard::DoSensorInfo - No Response!"));

    // A camera that reports no cooler (0xFF) is not asked anything.
    cooler->SetFlags(0xFF);
    // This pass still queries, because the cooler goes by the flags it has stored, and it learns
    // 0xFF from the status reply. Its traffic is cleared so that the next pass can be checked for
    // silence.
    made.ThreadPass();
    Rig().ClearTraffic();
    made.ThreadPass();
    EXPECT_EQ(Steps(), StepList({}));
    EXPECT_EQ(made.SetCooling(-1500), 0);
    EXPECT_EQ(made.CoolerWarmUp(), 0);
    EXPECT_EQ(Steps(), StepList({}));
}

TEST_F(VymCooler, SetPointsGoOutAsTheFlagsSayAndAreAcknowledged)
{
    struct Row
    {
        const char* name;
        int flags;
        int minimum;
        int setPoint;
        int ack;
        int result;
        std::string frame;   // of the set command; "" when none is sent
    };
    // A regulator gets the count with its low byte first: -1500 becomes 140, sent as 8C 00. A
    // switch gets a level with FF as second byte: on is the minimum plus one, 3 + 1 = 04, and off
    // is 00. At -6049 the conversion gives -1, which is no valid count, so the answer is 1.
    const Row rows[] = {
        {"a regulator at -15 degrees", 0x10, 0, -1500, 1, 0, "56 79 6D 38 8C 00"},
        {"a switch on, one above minimum 3", 0x04, 3, 1, 1, 0, "56 79 6D 38 04 FF"},
        {"a switch off", 0x04, 3, 0, 1, 0, "56 79 6D 38 00 FF"},
        {"a wrong acknowledgement", 0x10, 0, -1500, 0, 4, "56 79 6D 38 8C 00"},
        {"below the sensor's scale: refused, nothing sent", 0x10, 0, -6049, 1, 1, ""},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        control.reset();
        cooler->SetFlags(row.flags);
        cooler->SetLimits(row.minimum, 10);
        Cooler& made = Make();
        Rig().ClearTraffic();
        log.Clear();
        cooler->Acknowledge(row.ack);
        EXPECT_EQ(made.SetCooling(row.setPoint), row.result);
        // When no set command goes out, the first frame is already the status query of the
        // refresh, 35.
        EXPECT_EQ(Rig().Frames().front(), row.frame.empty() ? "56 79 6D 35" : row.frame);
        // The refresh follows whatever the step answered.
        EXPECT_EQ(TakeSteps(), Then(row.frame.empty() ? StepList{} : StepList{"I2C 38"}, Refresh));
        EXPECT_EQ(log.Contains("TemperatureControlStandard::DoSetCooling - No Response!"),
                  row.result == 4);
    }
}

TEST_F(VymCooler, WithoutAModeBitNothingIsSentButAnAcknowledgementIsStillAwaited)
{
    // Flags 0x02 contain none of the mode bits 0x04, 0x08 and 0x10, so no command 38 appears, yet
    // the answer is 4, the same as for a wrong acknowledgement.
    cooler->SetFlags(0x02);
    Cooler& made = Make();
    Rig().ClearTraffic();
    EXPECT_EQ(made.SetCooling(-1500), 4);
    EXPECT_EQ(TakeSteps(), Refresh);
}

TEST_F(VymCooler, WarmUpReadsNothingAndPowerIsNotAVymCommand)
{
    cooler->SetLimits(0, 10);
    Cooler& made = Make();
    Rig().ClearTraffic();
    EXPECT_EQ(made.CoolerWarmUp(), 0);
    EXPECT_EQ(cooler->WarmUps(), 1);
    EXPECT_EQ(TakeSteps(), Then({"I2C 39"}, Refresh));
    // 5 lies within the limits 0 to 10, so the call gets as far as answering 3 and refreshing. 11
    // is above the maximum and is turned away with 1 before any refresh.
    EXPECT_EQ(made.SetCoolingPower(5), 3);
    EXPECT_EQ(TakeSteps(), Refresh);
    EXPECT_EQ(made.SetCoolingPower(11), 1);
    EXPECT_EQ(Steps(), StepList({}));
}
