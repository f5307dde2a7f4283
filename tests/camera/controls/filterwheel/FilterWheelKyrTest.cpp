/*
 * Drives the two thread-less filter wheels through their common base class against simulated
 * cameras, repeating a test's body for each wheel family. Begin powers up a camera, starts the
 * sleep journal and builds the wheel; a test then compares the values that Info collects with the
 * commands and sleeps the rig journaled. Wheel and sleep recorder are fixture members that outlast
 * a loop pass, so they are dropped before the camera beneath them is replaced or torn down. Where
 * a time budget must run out, the journal's recorder gives way to SleepsMoveTheCounter, which
 * turns requested sleeps into counter time.
 */
#include "camera/controls/filterwheel/FilterWheelBaseKyr.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "camera/controls/filterwheel/FilterWheelSonySciKyr.h"
#include "camera/controls/filterwheel/FilterWheelZelkKyr.h"
#include "platform/PlatformClock.h"
#include "platform/PlatformSleep.h"
#include "support/camera/Fx2CoolingFixture.h"

using namespace VexaCore;
using namespace VexaTest;
using StepList = std::vector<std::string>;

namespace {

// The thread-less wheels on their simulated cameras, over the system's sender and reader (Zelk)
// or "CMD" channel (SonySci). Sleeps of the test thread are journaled.
class KyrWheels : public Fx2CoolingFixture
{
protected:
    struct Family
    {
        const char* name;
        VexaCameraType type;
        std::string status;   // the status command's step
        std::string move;   // the move command's step
    };
    static std::vector<Family> Families()
    {
        // The rows differ in transport, not in command: 87 asks for the status and 88 moves the
        // wheel, through the parallel sender for Zelk and over SPI for SonySci.
        return {{"Zelk", VexaCameraType::CameraTypeZelk, "Parallel 87", "Parallel 88"},
                {"SonySci", VexaCameraType::CameraTypeSonySci, "SPI 87", "SPI 88"}};
    }

    void TearDown() override
    {
        // The wheel was built on raw pointers into the rig, so it goes before the base fixture
        // takes the rig down.
        made.reset();
        sleeps.reset();
        Fx2CoolingFixture::TearDown();
    }
    // Drops the previous pass's wheel and recorder before StartCamera changes the rig they work
    // on. Sleeps are captured after the camera has started, so a journal read by a test holds no
    // pauses from the start-up. The reference stays valid until the next Begin or TearDown.
    FilterWheelBaseKyr& Begin(const Family& family)
    {
        made.reset();
        sleeps.reset();
        StartCamera(family.type);
        sleeps = Rig().journal.CaptureSleeps();
        if (family.type == VexaCameraType::CameraTypeZelk)
            made = std::make_unique<FilterWheelZelkKyr>(&Rig().io, Rig().sender.get(),
                                                        Rig().reader.get(), true);
        else
            made = std::make_unique<FilterWheelSonySciKyr>(&Rig().io, &Rig().devices->sci, true);
        return *made;
    }
    // Returns status, positions, moving, current and target in that order. The -9 is no value a
    // test expects, so an output that the wheel left unwritten shows up as a mismatch.
    static std::vector<int> Info(IFilterWheel& wheel)
    {
        int positions = -9, moving = -9, current = -9, target = -9;
        const int status = wheel.FilterWheelInfo(&positions, &moving, &current, &target);
        return {status, positions, moving, current, target};
    }

    // Empty while a SleepsMoveTheCounter takes the sleeps; a test that needs the journal
    // afterwards has to capture again.
    std::unique_ptr<VexaCore::Platform::ScopedSleepRecorder> sleeps;
    std::unique_ptr<FilterWheelBaseKyr> made;
};

// While it lives, the library's counter moves on by each sleep the test thread asks for, so a
// time budget runs out after its own number of 1 ms tries without real time passing.
class SleepsMoveTheCounter
{
public:
    // The counter runs in nanoseconds, so a sleep of 1 ms moves it on by 1,000,000.
    SleepsMoveTheCounter()
        : counter_([this] { return now_; }),
          sleeps_([this](int ms) { now_ += static_cast<int64_t>(ms) * 1000000; })
    {}
    const std::vector<int>& Sleeps() const { return sleeps_.Sleeps(); }

private:
    // Declared before the two overrides because their callbacks use it: it is initialised before
    // they are installed and outlives them.
    int64_t now_ = 0;
    Platform::ScopedCounterOverride counter_;
    Platform::ScopedSleepRecorder sleeps_;
};

}   // namespace

TEST_F(KyrWheels, NothingIsReadUntilAskedThenPositionsPassThroughUnchanged)
{
    for (const Family& family : Families()) {
        SCOPED_TRACE(family.name);
        FilterWheelBaseKyr& kyr = Begin(family);
        wheel->SetStatus({5, false, 3, 3});
        // Building the wheel sends nothing. The later list with a single status step shows that
        // HasFilterWheel sends nothing either.
        EXPECT_EQ(Steps(), StepList({}));
        EXPECT_TRUE(kyr.HasFilterWheel());
        EXPECT_EQ(Info(kyr), std::vector<int>({0, 5, 0, 3, 3}));
        EXPECT_EQ(TakeSteps(), StepList({family.status}));

        EXPECT_EQ(kyr.FilterWheelMove(4), 0);   // sent as it is
        EXPECT_EQ(kyr.FilterWheelMove(9), 7);   // no range check here; the wheel refuses it
        EXPECT_EQ(wheel->Moves(), std::vector<int>({4, 9}));
        // The refused move to 9 leaves no trace: the wheel is still on its way from 3 to 4.
        EXPECT_EQ(Info(kyr), std::vector<int>({0, 5, 1, 3, 4}));
    }
}

TEST_F(KyrWheels, ADelayedGoToMovesFirstPausesThenReportsAndIsForgotten)
{
    for (const Family& family : Families()) {
        SCOPED_TRACE(family.name);
        FilterWheelBaseKyr& kyr = Begin(family);
        kyr.SetWheelDelayedGoTo(2);
        EXPECT_EQ(kyr.GetWheelDelayedGoTo(), 2);
        // The simulated wheel starts with five positions, standing at 1. Because the move goes out
        // before the status command, this same read already reports it moving towards 2.
        EXPECT_EQ(Info(kyr), std::vector<int>({0, 5, 1, 1, 2}));
        EXPECT_EQ(TakeSteps(), StepList({family.move, "Sleep 100", family.status}));
        EXPECT_EQ(wheel->Moves(), std::vector<int>({2}));
        // -1 means that no go-to is pending, so the next read sends the status command alone.
        EXPECT_EQ(kyr.GetWheelDelayedGoTo(), -1);
        Info(kyr);
        EXPECT_EQ(TakeSteps(), StepList({family.status}));
    }
}

TEST_F(KyrWheels, ABusyCameraGetsTheOldValuesAndSevenUntilTheFirstRead)
{
    for (const Family& family : Families()) {
        SCOPED_TRACE(family.name);
        FilterWheelBaseKyr& kyr = Begin(family);
        sleeps.reset();   // the counter's recorder takes the sleeps now
        // -1 makes the lock tries fail until the count is set back to 0.
        Rig().io.FailTryLock(-1);
        {
            SleepsMoveTheCounter clock;
            EXPECT_EQ(Info(kyr), std::vector<int>({7, 0, 0, -1, -1}));
            // Ten pauses of 1 ms bring the counter to exactly 10 ms, which does not yet end the
            // budget; the eleventh does.
            EXPECT_EQ(clock.Sleeps(), std::vector<int>(11, 1));   // tries for 10 ms, then gives up
        }
        Rig().io.FailTryLock(0);
        EXPECT_EQ(Info(kyr), std::vector<int>({0, 5, 0, 1, 1}));
        // The wheel now has six positions, so an answer of five can only come from the values kept
        // from the earlier read. Once there are such values, a busy camera gives status 0 instead
        // of 7.
        wheel->SetStatus({6, false, 2, 2});
        Rig().ClearTraffic();
        Rig().io.FailTryLock(-1);
        {
            SleepsMoveTheCounter clock;
            EXPECT_EQ(Info(kyr), std::vector<int>({0, 5, 0, 1, 1}));
        }
        Rig().io.FailTryLock(0);
        EXPECT_EQ(Steps(), StepList({}));
    }
}

TEST_F(KyrWheels, AFailedStatusKeepsTheZelkValuesAndZeroesTheSonySciOnes)
{
    // Indexed by row in the order of Families(), so the two lists must stay in step. The status is
    // 0 in both rows: a failed exchange shows in the values, not in the return code.
    const std::vector<int> after[] = {{0, 5, 0, 1, 1}, {0, 0, 0, 0, 0}};
    int row = 0;
    for (const Family& family : Families()) {
        SCOPED_TRACE(family.name);
        FilterWheelBaseKyr& kyr = Begin(family);
        EXPECT_EQ(Info(kyr), std::vector<int>({0, 5, 0, 1, 1}));
        if (family.type == VexaCameraType::CameraTypeZelk)
            wheel->Silence(0x87);
        else
            wheel->FailNextExchange();
        EXPECT_EQ(Info(kyr), after[row++]);
    }
}

TEST_F(KyrWheels, ACopyIsAWheelOfItsOwnAndBothGoCleanly)
{
    for (const Family& family : Families()) {
        SCOPED_TRACE(family.name);
        FilterWheelBaseKyr& original = Begin(family);
        // With -1 no go-to is pending, so the reads in this test do not move the wheel.
        original.SetWheelDelayedGoTo(-1);
        EXPECT_EQ(Info(original), std::vector<int>({0, 5, 0, 1, 1}));

        std::unique_ptr<FilterWheelBaseKyr> copy;
        // The copy is made through the concrete type, since the base reference alone does not say
        // which class to construct.
        if (family.type == VexaCameraType::CameraTypeZelk)
            copy = std::make_unique<FilterWheelZelkKyr>(static_cast<FilterWheelZelkKyr&>(original));
        else
            copy = std::make_unique<FilterWheelSonySciKyr>(
                static_cast<FilterWheelSonySciKyr&>(original));
        wheel->SetStatus({6, false, 4, 4});
        EXPECT_EQ(Info(*copy), std::vector<int>({0, 6, 0, 4, 4}));

        // The original was not refreshed by the copy's read: with the camera busy it still
        // reports its own last values.
        Rig().io.FailTryLock(-1);
        sleeps.reset();
        {
            SleepsMoveTheCounter clock;
            EXPECT_EQ(Info(original), std::vector<int>({0, 5, 0, 1, 1}));
        }
        Rig().io.FailTryLock(0);
        sleeps = Rig().journal.CaptureSleeps();

        // Assignment keeps the target's own refresh too.
        *copy = original;
        EXPECT_EQ(Info(original), std::vector<int>({0, 6, 0, 4, 4}));
        // The copy dies first, and the original must still be able to read: the copy may not take
        // down the sender, reader or channel they both use.
        copy.reset();
        EXPECT_EQ(Info(original), std::vector<int>({0, 6, 0, 4, 4}));
    }
}
