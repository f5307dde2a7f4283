/*
 * Runs the Zelk and SonySci filter wheels through the same tests on their simulated cameras, and
 * spells out where the two differ: frame layout, logging, and what a failed status read does.
 * `Begin` starts a camera for one family and `Make` builds its wheel with the worker stopped;
 * `Pass` then stands in for one round of the worker. `wheel` is the simulated side and counts
 * positions from 1, whereas the objects under test count from 0.
 */
#include "camera/controls/filterwheel/FilterWheelSonySci.h"
#include "camera/controls/filterwheel/FilterWheelZelk.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "support/camera/Fx2CoolingFixture.h"

using namespace VexaCore;
using namespace VexaTest;
using StepList = std::vector<std::string>;
using Status = VexaSim::SimFx2WheelModel::Status;

namespace {

// The two threaded wheels on their simulated cameras; sleeps of the test thread are journaled
// and the worker is stopped right after construction.
class WheelFamilies : public Fx2CoolingFixture
{
protected:
    // What differs on the wire. For the same move Zelk sends each value as a 16-bit word with the
    // low byte first, while SonySci sends single bytes followed by two zeros.
    struct Family
    {
        const char* name;
        VexaCameraType type;
        std::string move5;   // the frame of a move to wire position 5
        std::string status;   // the name of a status command
    };
    template <class Base>
    class Opened : public Base
    {
    public:
        using Base::Base;
        using Base::ThreadPass;
        using Base::WorkerRunning;
    };
    using Zelk = Opened<FilterWheelZelk>;
    using SonySci = Opened<FilterWheelSonySci>;

    static std::vector<Family> Families()
    {
        return {
            {"Zelk", VexaCameraType::CameraTypeZelk, "43 00 4D 00 44 00 88 00 05 00",
             "Parallel 87"},
            {"SonySci", VexaCameraType::CameraTypeSonySci, "43 4D 44 88 00 05 00 00", "SPI 87"}};
    }

    void TearDown() override
    {
        Reset();
        Fx2CoolingFixture::TearDown();
    }
    // The wheels point into the current rig, so they have to go before another camera is started
    // or the base fixture is torn down.
    void Reset()
    {
        zelk.reset();
        sonySci.reset();
        sleeps.reset();
    }
    void Begin(const Family& family)
    {
        Reset();
        StartCamera(family.type);
        // Capture must begin before `Make`, because the constructor already talks to the camera on
        // this thread.
        sleeps = Rig().journal.CaptureSleeps();
    }
    // The family's wheel on the current rig.
    IManageableFilterWheel& Make(const Family& family)
    {
        // Fills one of the two pointers; `Begin` has emptied both, and `Pass` and `Running` rely
        // on that to find the current wheel.
        if (family.type == VexaCameraType::CameraTypeZelk) {
            zelk = std::make_unique<Zelk>(&Rig().io, Rig().commands.get());
            zelk->StopAndJoin();
            return *zelk;
        }
        sonySci = std::make_unique<SonySci>(&Rig().io, &Rig().devices->sci);
        sonySci->StopAndJoin();
        return *sonySci;
    }
    void Pass()
    {
        if (zelk != nullptr)
            zelk->ThreadPass();
        if (sonySci != nullptr)
            sonySci->ThreadPass();
    }
    // Needs a wheel made beforehand, since without a Zelk wheel the SonySci pointer is used
    // unchecked.
    bool Running() { return zelk != nullptr ? zelk->WorkerRunning() : sonySci->WorkerRunning(); }
    static std::vector<int> Info(IFilterWheel& wheel)
    {
        int positions = -9, moving = -9, current = -9, target = -9;
        const int status = wheel.FilterWheelInfo(&positions, &moving, &current, &target);
        return {status, positions, moving, current, target};
    }

    std::unique_ptr<VexaCore::Platform::ScopedSleepRecorder> sleeps;
    std::unique_ptr<Zelk> zelk;
    std::unique_ptr<SonySci> sonySci;
};

}   // namespace

TEST_F(WheelFamilies, PositionsAreOneBasedOnTheWireAndZeroBasedHere)
{
    for (const Family& family : Families()) {
        SCOPED_TRACE(family.name);
        Begin(family);
        wheel->SetStatus({5, false, 3, 3});
        wheel->SetMovingReads(2);
        IManageableFilterWheel& made = Make(family);
        // The constructor reads the status twice, first without the lock and then as a locked
        // refresh. `TakeSteps` also clears those frames, so the move below is the only one left to
        // compare.
        EXPECT_EQ(TakeSteps(), StepList({family.status + " unlocked", family.status}));
        EXPECT_EQ(Info(made), std::vector<int>({0, 5, 0, 2, 2}));

        log.Clear();
        EXPECT_EQ(made.FilterWheelMove(4), 0);
        EXPECT_EQ(Rig().Frames(), StepList({family.move5}));
        EXPECT_EQ(Lines(),
                  family.type == VexaCameraType::CameraTypeZelk ? StepList({"DoFilterWheelMove 4"})
                                                                : StepList({}));
        EXPECT_EQ(wheel->Moves(), std::vector<int>({5}));
        EXPECT_EQ(Info(made), std::vector<int>({0, 5, 0, 2, 2}));   // no refresh after a move
        Pass();
        // The camera reports current 3 and target 5, stored here as 2 and 4. Two status reads
        // after a move report moving, so this pass and the next still see it, and the third sees
        // the arrival.
        EXPECT_EQ(Info(made), std::vector<int>({0, 5, 1, 2, 4}));
        Pass();
        Pass();
        EXPECT_EQ(Info(made), std::vector<int>({0, 5, 0, 4, 4}));
    }
}

TEST_F(WheelFamilies, MovesOutsideTheWheelOrRefusedOrUnansweredAnswer7)
{
    for (const Family& family : Families()) {
        SCOPED_TRACE(family.name);
        Begin(family);
        IManageableFilterWheel& made = Make(family);
        Rig().ClearTraffic();
        EXPECT_EQ(made.FilterWheelMove(-1), 7);
        EXPECT_EQ(made.FilterWheelMove(5), 7);
        EXPECT_EQ(Rig().Frames(), StepList({}));

        wheel->SetStatus({3, false, 1, 1});   // the cache still says 5 positions
        // Position 4 passes the check against the stored count of 5 and goes out as 5, but the
        // camera now has 3 positions and refuses. The simulated wheel records the refused move as
        // well.
        EXPECT_EQ(made.FilterWheelMove(4), 7);
        EXPECT_EQ(wheel->Moves(), std::vector<int>({5}));
        wheel->Silence(0x88);
        EXPECT_EQ(made.FilterWheelMove(1), 7);
        if (family.type != VexaCameraType::CameraTypeZelk) {
            wheel->FailNextExchange();
            EXPECT_EQ(made.FilterWheelMove(1), 7);
        }
    }
}

TEST_F(WheelFamilies, AFailedStatusKeepsTheZelkCacheAndZeroesTheSonySciOne)
{
    // In the order of `Families()`. SonySci takes the failed read as zeros, and turning position 0
    // on the wire into a zero-based one gives -1. The status stays 0 in both cases.
    const std::vector<int> after[] = {{0, 5, 0, 0, 0}, {0, 0, 0, -1, -1}};
    int row = 0;
    for (const Family& family : Families()) {
        SCOPED_TRACE(family.name);
        Begin(family);
        IManageableFilterWheel& made = Make(family);
        EXPECT_EQ(Info(made), std::vector<int>({0, 5, 0, 0, 0}));
        if (family.type == VexaCameraType::CameraTypeZelk)
            wheel->Silence(0x87);
        else
            wheel->FailNextExchange();
        Pass();
        EXPECT_EQ(Info(made), after[row++]);
    }
}

TEST_F(WheelFamilies, AZelkWheelThatDoesNotAnswerAtStartHasNoThreadAndNoPositions)
{
    Begin(Families()[0]);
    wheel->Silence(0x87);
    IManageableFilterWheel& made = Make(Families()[0]);
    EXPECT_FALSE(Running());
    EXPECT_EQ(TakeSteps(), StepList({"Parallel 87 unlocked"}));
    EXPECT_EQ(Info(made), std::vector<int>({0, 0, 0, 0, 0}));
    // With a stored count of 0 not even position 0 is in range, so the move ends before any
    // traffic.
    EXPECT_EQ(made.FilterWheelMove(0), 7);
    EXPECT_EQ(Steps(), StepList({}));

    // A SonySci wheel always starts, from whatever its first read gave.
    Begin(Families()[1]);
    // Only the first read of the constructor fails; the refresh after it is answered.
    wheel->FailNextExchange();
    // `Make` would stop the worker before it could be checked, so the wheel is built here by hand.
    sonySci = std::make_unique<SonySci>(&Rig().io, &Rig().devices->sci);
    EXPECT_TRUE(sonySci->WorkerRunning());
    sonySci->StopAndJoin();
    EXPECT_EQ(Info(*sonySci), std::vector<int>({0, 5, 0, 0, 0}));   // the first refresh read it
}
