/*
 * Drives the advanced hot pixel calculation from dark frame request to result, with a rig that
 * supplies a fake camera, exposure thread and clock. A test publishes an image or withholds it,
 * starts the calculation, waits for its status, then reads the list of hot pixel indices back from
 * the remover. The calculation runs in the background, so tests that look at it midway hold the
 * exposure and wait on the journal first. Status 0 is success; 7 stands both for a timeout and for
 * a call refused while a calculation runs.
 */
#include "exposure/fixups/HotPixelRemover.h"

#include <gtest/gtest.h>

#include <chrono>
#include <future>
#include <map>
#include <vector>

#include "support/common/RecordingLog.h"
#include "support/exposure/DarkFrameRig.h"

using namespace VexaCore;
using namespace VexaTest;

namespace {

constexpr char TimedOut[] = "Failed to populate Advanced Hot Pixel Dark Frame, exposure timed out";

// Returns the done flag and hands out the status separately, because a false flag is ambiguous: it
// comes with 0 before any calculation and with 7 after a timeout.
bool Done(HotPixelRemover& remover, int* status = nullptr)
{
    bool done = false;
    const int answer = remover.HotPixelAdvancedCalculationComplete(&done);
    if (status != nullptr)
        *status = answer;
    return done;
}

}   // namespace

TEST(HotPixelDarkFrame, APublishedDarkFrameGivesTheListAndTheNeighboursInAnyMode)
{
    DarkFrameRig rig;
    HotPixelRemover& remover = *rig.remover;
    int status = -1;
    EXPECT_FALSE(Done(remover, &status));
    EXPECT_EQ(status, 0);

    // Automatic mode is selected: the neighbours are kept all the same.
    remover.HotPixelAutoRemoval(true, &rig.camera);
    ASSERT_EQ(rig.CalculateThreeByThree(), 0);
    EXPECT_TRUE(Done(remover, &status));
    EXPECT_EQ(status, 0);
    EXPECT_FALSE(remover.IsCalculating());
    EXPECT_EQ(remover.DarkList(), std::vector<int>{4});
    // Pixel 4 is the centre of a 3 x 3 image. Its neighbours are listed as the row above, the row
    // below, then left and right, and the comparison depends on that order.
    EXPECT_EQ(remover.NeighbourMap(),
              (std::map<int, std::vector<int>>{{4, {0, 1, 2, 6, 7, 8, 3, 5}}}));
    // For eight pixels of 100 and one of 60000 the mean is 6755.56 and the standard deviation
    // about 18824.75; the whole part of the mean plus two deviations, 6755 + 37649.51, gives this
    // figure.
    EXPECT_NEAR(remover.DarkThreshold(), 44404.5077435726, 1e-6);
    EXPECT_EQ(remover.DarkFramePixelCount(), 9);
    // The exposure went through the camera with the dark frame's length.
    EXPECT_EQ(rig.journal.Entries("Camera.StartExposure").at(0).ints, std::vector<int64_t>{1000});
    // The automatic threshold is its own.
    EXPECT_EQ(remover.Threshold(), 0.0);
}

TEST(HotPixelDarkFrame, ADarkFrameThatNeverComesTimesOutAfterItsLengthAndFiveSeconds)
{
    struct Row
    {
        const char* name;
        float seconds;
        int64_t lastReadingMs;   // the clock steps 1000 ms at every reading from 0
    };
    // More than seconds + 5 whole seconds: 1 s gives up at 7 s, 2.5 s at 8 s, 0 s at 6 s.
    for (const Row& row :
         {Row{"1 s", 1.0f, 7000}, Row{"2.5 s", 2.5f, 8000}, Row{"0 s", 0.0f, 6000}}) {
        SCOPED_TRACE(row.name);
        RecordingLog log;
        DarkFrameRig rig(1, 1000);
        rig.thread.SetCycleEnd(FakeCycleEnd::Never);
        ASSERT_EQ(rig.Calculate(row.seconds), 7);
        // The limit must be exceeded, not just reached: for 1 s the reading of 6000 ms equals 1 +
        // 5 s and the wait goes on to 7000. For 2.5 s the limit of 7.5 s is first passed at 8000.
        EXPECT_EQ(rig.LastClockMs(), row.lastReadingMs);
        EXPECT_EQ(log.Count(TimedOut), 1u);
        int status = -1;
        EXPECT_FALSE(Done(*rig.remover, &status));
        EXPECT_EQ(status, 7);
        EXPECT_FALSE(rig.remover->IsCalculating());
        // The fake exposure was told never to end, so it is cancelled before the rig goes out of
        // scope.
        rig.thread.CancelExposure();
    }
}

TEST(HotPixelDarkFrame, ACameraWithoutExposureInfoIsNotReadyUntilTheTimeOut)
{
    RecordingLog log;
    DarkFrameRig rig(1, 1000);
    // Without an exposure thread the calculation still starts and keeps polling; the outcome is
    // the ordinary timeout, not an error of its own.
    rig.camera.SetExposureThread(nullptr);
    ASSERT_EQ(rig.Calculate(), 7);
    EXPECT_EQ(log.Count(TimedOut), 1u);
}

TEST(HotPixelDarkFrame, AnImageItsBufferCannotHoldIsNotTaken)
{
    RecordingLog log;
    DarkFrameRig rig(1, 1000);
    rig.Publish(std::vector<uint16_t>(8, 100), 3, 3);   // one pixel short
    ASSERT_EQ(rig.Calculate(), 7);
    EXPECT_TRUE(rig.remover->DarkList().empty());
}

TEST(HotPixelDarkFrame, ARefusedStartTakesTheImageTheCameraPublishesNext)
{
    DarkFrameRig rig;
    rig.Publish({100, 100, 100, 100, 60000, 100, 100, 100, 100}, 3, 3);
    // An exposure of the host's own is running: the remover's start is refused.
    rig.thread.Hold(ExposureState::Exposing);
    ASSERT_TRUE(rig.camera.StartExposure(2.0f));
    ASSERT_TRUE(rig.thread.WaitUntilHeld(ExposureState::Exposing, 10000));
    // The start answers 0 although the camera is busy, since a refused exposure does not fail the
    // calculation.
    ASSERT_EQ(rig.remover->HotPixelAdvancedStartCalculateHotPixels(&rig.camera, 1.0f), 0);
    // The second lookup shows that the calculation is polling while the host's exposure is still
    // held, so the image it takes later is the host's.
    ASSERT_TRUE(rig.journal.WaitForCount("Camera.GetExposureInfo", 2, 10000));
    EXPECT_EQ(rig.journal.Count("ExposureThread.StartExposure"), 2u);
    EXPECT_TRUE(rig.remover->IsCalculating());
    rig.thread.Release(ExposureState::Exposing);
    EXPECT_EQ(rig.WaitForCalculation(), 0);
    EXPECT_EQ(rig.remover->DarkList(), std::vector<int>{4});
}

TEST(HotPixelDarkFrame, ASecondStartAndEveryConfigurationWaitForTheFirstCalculation)
{
    DarkFrameRig rig;
    HotPixelRemover& remover = *rig.remover;
    rig.Publish({100, 100, 100, 100, 60000, 100, 100, 100, 100}, 3, 3);
    rig.thread.Hold(ExposureState::Exposing);
    ASSERT_EQ(remover.HotPixelAdvancedStartCalculateHotPixels(&rig.camera, 1.0f), 0);
    // The first calculation has to be in its exposure before the calls below, or they might not
    // meet a busy remover.
    ASSERT_TRUE(rig.thread.WaitUntilHeld(ExposureState::Exposing, 10000));
    EXPECT_EQ(remover.HotPixelAdvancedStartCalculateHotPixels(&rig.camera, 1.0f), 7);
    EXPECT_EQ(remover.HotPixelAutoRemoval(true, &rig.camera), 7);
    EXPECT_EQ(remover.HotPixelAdvancedRemoval(true, true, false, HotPixelSensitivity::Default,
                                              &rig.camera),
              7);
    // A refused call leaves the settings untouched, and the refused second start never reached the
    // exposure thread.
    EXPECT_FALSE(remover.IsEnabled());
    EXPECT_EQ(rig.journal.Count("ExposureThread.StartExposure"), 1u);
    rig.thread.Release(ExposureState::Exposing);
    ASSERT_EQ(rig.WaitForCalculation(), 0);

    // Once it has ended, a new calculation starts and replaces the list.
    rig.Publish({100, 60000, 100, 100, 100, 100, 100, 100, 100}, 3, 3);
    ASSERT_EQ(rig.Calculate(), 0);
    EXPECT_EQ(remover.DarkList(), std::vector<int>{1});
    EXPECT_EQ(remover.HotPixelAutoRemoval(true, &rig.camera), 0);
}

TEST(HotPixelDarkFrame, ANullCameraStartsNothing)
{
    DarkFrameRig rig;
    EXPECT_EQ(rig.remover->HotPixelAdvancedStartCalculateHotPixels(nullptr, 1.0f), 1);
    EXPECT_FALSE(rig.remover->IsCalculating());
    // A null result pointer is accepted and the status is still returned.
    EXPECT_EQ(rig.remover->HotPixelAdvancedCalculationComplete(nullptr), 0);
}

TEST(HotPixelDarkFrame, DeletingTheRemoverMidCalculationEndsItWithoutWaitingForThePoll)
{
    // An hour between polls: only the destructor's signal can end the wait.
    DarkFrameRig rig(3600 * 1000);
    rig.thread.SetCycleEnd(FakeCycleEnd::Never);
    ASSERT_EQ(rig.remover->HotPixelAdvancedStartCalculateHotPixels(&rig.camera, 1.0f), 0);
    ASSERT_TRUE(rig.journal.WaitForCount("Camera.GetExposureInfo", 1, 10000));
    // Removal runs on a second thread so that its duration can be checked against 60 s, far below
    // the hour between polls.
    auto deleted = std::async(std::launch::async, [&] { rig.RemoveRemover(); });
    EXPECT_EQ(deleted.wait_for(std::chrono::seconds(60)), std::future_status::ready);
    rig.thread.CancelExposure();
}
