/*
 * Checks the Zelk temperature control on a simulated camera: its probe, its refresh, its set
 * commands, its log lines and the way it holds back while a filter wheel moves. `cooler` and
 * `wheel` are the simulated sides that tests program, while `control` and `wheelPart` are the
 * objects under test. Their workers are stopped at once, so a test decides when a pass runs and
 * can put the wheel and the cooler in a fixed order. The last test gives passes and host reads
 * their own threads to show that the locks of the two parts do not block each other.
 */
#include "camera/controls/cooling/TemperatureControlZelk.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <future>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "camera/controls/filterwheel/FilterWheelZelk.h"
#include "platform/PlatformSleep.h"
#include "support/camera/Fx2CoolingFixture.h"

using namespace VexaCore;
using namespace VexaTest;
using StepList = std::vector<std::string>;

namespace {

// A Zelk cooler (and, where a test wants it, the Zelk wheel it watches) on the simulated
// camera over the system's command device; sleeps of the test thread are journaled, and the
// workers are stopped right after construction.
class ZelkCooler : public Fx2CoolingFixture
{
protected:
    class Cooler : public TemperatureControlZelk
    {
    public:
        using TemperatureControlZelk::TemperatureControlZelk;
        using TemperatureControlZelk::ThreadPass;
        using TemperatureControlZelk::WorkerRunning;
    };
    // Exposes the wheel's pass, since the moving state that the cooler looks at changes only when
    // the wheel reads its status.
    class Wheel : public FilterWheelZelk
    {
    public:
        using FilterWheelZelk::FilterWheelZelk;
        using FilterWheelZelk::ThreadPass;
    };

    void SetUp() override
    {
        Fx2CoolingFixture::SetUp();
        StartCamera(VexaCameraType::CameraTypeZelk);
        sleeps = Rig().journal.CaptureSleeps();
    }
    void TearDown() override
    {
        // Both workers end before either part goes: the cooler reads the wheel.
        if (control != nullptr)
            control->StopAndJoin();
        if (wheelPart != nullptr)
            wheelPart->StopAndJoin();
        control.reset();
        wheelPart.reset();
        sleeps.reset();
        Fx2CoolingFixture::TearDown();
    }

    Wheel& MakeWheel()
    {
        wheelPart = std::make_unique<Wheel>(&Rig().io, Rig().commands.get());
        wheelPart->StopAndJoin();
        return *wheelPart;
    }
    // A test that needs the wheel must call `MakeWheel` first, because the pointer is taken here
    // once. Without it the cooler gets a null wheel and refreshes without waiting for one.
    Cooler& Make()
    {
        control = std::make_unique<Cooler>(&Rig().io, Rig().commands.get(), wheelPart.get());
        control->StopAndJoin();
        return *control;
    }

    std::unique_ptr<VexaCore::Platform::ScopedSleepRecorder> sleeps;
    std::unique_ptr<Wheel> wheelPart;
    std::unique_ptr<Cooler> control;
};

// One refresh with a single sensor. The status query has a pause of its own, which is left out
// when the status goes unanswered.
const StepList Refresh = {"Parallel 35", "Sleep 100", "Parallel 37", "Sleep 100"};

}   // namespace

TEST_F(ZelkCooler, ProbesCountInfoAndSensorTypeThenRefreshes)
{
    cooler->SetFlags(0x10);
    cooler->SetLimits(1, 200);
    Cooler& made = Make();
    StepList expected = {"Parallel 36 unlocked", "Parallel 34 unlocked", "Sleep 500",
                         "Parallel 37 unlocked", "Sleep 100"};
    expected.insert(expected.end(), Refresh.begin(), Refresh.end());
    EXPECT_EQ(TakeSteps(), expected);
    int flags = 0, level = 0, minLevel = 0, maxLevel = 0;
    // The set point is not wanted here; a null output pointer is accepted and the call still
    // answers 0.
    EXPECT_EQ(made.CoolingInfo(&flags, &level, &minLevel, &maxLevel, nullptr), 0);
    EXPECT_EQ(std::vector<int>({flags, minLevel, maxLevel}), std::vector<int>({0x10, 1, 200}));
    EXPECT_FALSE(made.HasWindowHeater());
    EXPECT_EQ(made.SetWindowHeaterPower(5), 1);
}

TEST_F(ZelkCooler, AFailedInfoLeavesItWithoutCoolerAfterASecondPause)
{
    cooler->Silence(0x34);
    Cooler& made = Make();
    EXPECT_EQ(TakeSteps(),
              StepList({"Parallel 36 unlocked", "Parallel 34 unlocked", "Sleep 500", "Sleep 500"}));
    // The last number in the initialise line is the cooler flags, which stand at -1 once the info
    // query has failed.
    EXPECT_EQ(Lines(),
              StepList({"** TemperatureControlZelk **", "** Cooling Initialise 0 -1",
                        "\tDoesn't Have Temp Control"}));
    EXPECT_FALSE(made.WorkerRunning());
    EXPECT_EQ(made.SetCooling(0), 1);
}

TEST_F(ZelkCooler, EachSensorLandsInItsEntryAndEachReplyIsLogged)
{
    cooler->SetSensors({{1, 186}, {1, 1023}, {1, 0}});
    Cooler& made = Make();
    log.Clear();
    Rig().ClearTraffic();
    made.ThreadPass();
    EXPECT_EQ(TakeSteps(),
              StepList({"Parallel 35", "Sleep 100", "Parallel 37", "Sleep 100", "Parallel 37",
                        "Sleep 100", "Parallel 37", "Sleep 100"}));
    // Each reply is logged as words with the low byte first: 01 00 is sensor type 1, BA 00 is 186
    // and FF 03 is 1023. The status reply adds no line.
    EXPECT_EQ(Lines(),
              StepList({"\t01 00 BA 00 00 00", "\t01 00 FF 03 00 00", "\t01 00 00 00 00 00"}));
    // A reading of 0 gives -5999.5 before the fraction is cut, hence -5999 here, although the
    // converter's integer form answers -6000 for the same count.
    const int expected[] = {0, 27000, -5999};
    for (int i = 1; i <= 3; ++i) {
        int temperature = 0;
        EXPECT_EQ(made.SensorInfo(i, &temperature), 0);
        EXPECT_EQ(temperature, expected[i - 1]) << "sensor " << i;
    }

    cooler->Silence(0x37);
    log.Clear();
    made.ThreadPass();
    // "Failed 2" marks a sensor query without reply, "Failed 1" a status query without reply.
    EXPECT_EQ(Lines().front(), "\tFailed 2");
}

TEST_F(ZelkCooler, AFailedStatusOrNoCoolerReportsStatus3UntilTheNextGoodRefresh)
{
    Cooler& made = Make();
    Rig().ClearTraffic();
    cooler->Silence(0x35);
    log.Clear();
    made.ThreadPass();
    // A failed status ends the pass at once: the sensors are not asked and neither pause is spent.
    EXPECT_EQ(TakeSteps(), StepList({"Parallel 35"}));
    EXPECT_EQ(Lines(), StepList({"\tFailed 1"}));
    EXPECT_EQ(made.CoolingInfo(nullptr, nullptr, nullptr, nullptr, nullptr), 3);
    // `Silence` held back one reply only, so this pass is answered and brings the status back to
    // 0.
    made.ThreadPass();
    EXPECT_EQ(made.CoolingInfo(nullptr, nullptr, nullptr, nullptr, nullptr), 0);

    cooler->SetFlags(0xFFFF);   // the camera now reports no cooler
    // The pass that receives the new flags still sends its query. From the next one on, the stored
    // -1 stops the pass before any traffic, so the clearing in between separates the two.
    made.ThreadPass();
    Rig().ClearTraffic();
    log.Clear();
    made.ThreadPass();
    EXPECT_EQ(Steps(), StepList({}));
    EXPECT_EQ(Lines(), StepList({"\tCoolerFlags = -1"}));
    EXPECT_EQ(made.CoolingInfo(nullptr, nullptr, nullptr, nullptr, nullptr), 3);
}

TEST_F(ZelkCooler, TheRefreshWaitsWhileTheWheelMoves)
{
    wheel->SetStatus({5, false, 1, 1});
    // One status read after the move will report moving and the next one the arrival, which
    // matches the two wheel passes below.
    wheel->SetMovingReads(1);
    Wheel& zelkWheel = MakeWheel();
    Cooler& made = Make();
    EXPECT_EQ(zelkWheel.FilterWheelMove(3), 0);
    // A move does not refresh the wheel's stored status, so `IsMoving` turns true only through
    // this pass.
    zelkWheel.ThreadPass();   // the wheel now reports moving
    EXPECT_TRUE(zelkWheel.IsMoving());
    Rig().ClearTraffic();
    // While the wheel moves, the pass is skipped as a whole, with neither a query nor a pause.
    made.ThreadPass();
    EXPECT_EQ(Steps(), StepList({}));

    zelkWheel.ThreadPass();   // arrived
    EXPECT_FALSE(zelkWheel.IsMoving());
    Rig().ClearTraffic();
    made.ThreadPass();
    EXPECT_EQ(TakeSteps(), Refresh);
}

TEST_F(ZelkCooler, SetCoolingLogsItsWayAndChecksTheAcknowledgement)
{
    struct Row
    {
        const char* name;
        int flags;
        int ack;
        int result;
        StepList lines;   // up to the refresh
        int word;   // sent with 56, -1 for nothing
    };
    // The word depends on the mode bit. A regulator (0x10) gets the count for -1500, 140 or
    // 0x008C. A power cooler (0x08) gets the low byte of -1500, which is 0xFA24, under FF: 0xFF24.
    // A switch (0x04) takes any value but 0 as on and sends minimum plus one, 0 + 1, under FF:
    // 0xFF01, logged as 65281. Without a mode bit nothing is sent and the answer is 0, where the
    // Vym cooler answers 4.
    const Row rows[] = {
        {"a regulator",
         0x10,
         1,
         0,
         {"*** DoSetCooling -1500", "\t CoolerFlags 16", "\t CoolerFlags OK"},
         0x008C},
        {"a power cooler",
         0x08,
         1,
         0,
         {"*** DoSetCooling -1500", "\t CoolerFlags 8", "\t CoolerFlags OK"},
         0xFF24},
        {"a switch",
         0x04,
         1,
         0,
         {"*** DoSetCooling -1500", "\t CoolerFlags 4 65281", "\t CoolerFlags OK"},
         0xFF01},
        {"no mode bit", 0x02, 1, 0, {"*** DoSetCooling -1500"}, -1},
        {"no cooler", 0xFF, 1, 0, {"*** DoSetCooling -1500", "\t CoolerFlags = -1"}, -1},
        {"a refusal",
         0x10,
         2,
         4,
         {"*** DoSetCooling -1500", "\t CoolerFlags 16",
          "TemperatureControlZelk::DoSetCooling - No Response!"},
         0x008C},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        control.reset();
        cooler->SetFlags(row.flags);
        cooler->SetLimits(0, 10);
        Cooler& made = Make();
        Rig().ClearTraffic();
        log.Clear();
        cooler->Acknowledge(row.ack);
        // The words are counted just before the call, so what earlier rows sent does not affect
        // the check.
        const size_t before = cooler->SetWords().size();
        EXPECT_EQ(made.SetCooling(-1500), row.result);
        StepList lines = Lines();
        // Cuts off the lines of the refresh that follows. If too few lines were logged, resize
        // pads with empty strings and the comparison fails.
        lines.resize(row.lines.size());
        EXPECT_EQ(lines, row.lines);
        const std::vector<int> words = cooler->SetWords();
        if (row.word < 0) {
            EXPECT_EQ(words.size(), before);
        } else {
            ASSERT_EQ(words.size(), before + 1);
            EXPECT_EQ(words.back(), row.word);
        }
    }
}

TEST_F(ZelkCooler, WarmUpSendsWithoutReadingAndPowerAnswers3)
{
    Cooler& made = Make();
    Rig().ClearTraffic();
    // The refresh after the warm-up command is the same one that follows a set point.
    EXPECT_EQ(made.CoolerWarmUp(), 0);
    EXPECT_EQ(cooler->WarmUps(), 1);
    StepList expected = {"Parallel 39"};
    expected.insert(expected.end(), Refresh.begin(), Refresh.end());
    EXPECT_EQ(TakeSteps(), expected);
    EXPECT_EQ(made.SetCoolingPower(5), 3);
}

TEST_F(ZelkCooler, CoolerRefreshesWheelRefreshesAndHostReadsNeverDeadlock)
{
    wheel->SetMovingReads(0);
    Wheel& zelkWheel = MakeWheel();
    Cooler& made = Make();
    constexpr int Rounds = 1000;
    auto run = [](std::function<void()> step) {
        return std::async(std::launch::async, [step] {
            // Sleep capture applies to the thread that creates the recorder, so each of the three
            // threads needs its own; otherwise a thousand rounds would spend their 100 ms pauses
            // for real.
            VexaCore::Platform::ScopedSleepRecorder quiet;   // the passes' pauses
            for (int round = 0; round < Rounds; ++round)
                step();
        });
    };
    auto coolerPasses = run([&] { made.ThreadPass(); });
    auto wheelPasses = run([&] { zelkWheel.ThreadPass(); });
    // Host reads are served from stored values, which is why they add nothing to the count of
    // status reads checked at the end.
    auto hostReads = run([&] {
        int positions = 0, moving = 0, current = 0, target = 0;
        zelkWheel.FilterWheelInfo(&positions, &moving, &current, &target);
        made.CoolingInfo(nullptr, nullptr, nullptr, nullptr, nullptr);
    });
    for (auto* done : {&coolerPasses, &wheelPasses, &hostReads}) {
        // A future from std::async waits for its thread when destroyed, so a failed assertion that
        // left the test would hang in that destructor.
        if (done->wait_for(std::chrono::minutes(2)) != std::future_status::ready) {
            // The threads cannot be joined: end the binary rather than hang it.
            std::fprintf(stderr, "a deadlock between the cooler, the wheel and the host\n");
            std::abort();
        }
    }
    // Each lock taken on the I/O object in all those rounds must have been released again.
    EXPECT_TRUE(Rig().io.Balanced());
    EXPECT_EQ(wheel->StatusReads(), 1 + 1 + Rounds);   // the wheel's probe and first refresh
}
