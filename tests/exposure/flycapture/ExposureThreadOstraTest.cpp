/*
 * Runs whole exposures on the worker thread of ExposureThreadOstra, with a fake device behind it.
 * StartExposure returns while the worker goes on, so the tests wait for the Idle state before they
 * read the image or the failure flag. They cover a good exposure, a failure at the trigger or the
 * retrieval with recovery afterwards, and a start, a cancel and a stop while an exposure is
 * running.
 */
#include <latch>
#include <memory>
#include <vector>

#include <gtest/gtest.h>

#include "camera/VexaCameraDetails.h"
#include "exposure/buffers/IImageBuffer.h"
#include "exposure/flycapture/ExposureThreadOstra.h"
#include "exposure/records/VexaCameraExposureDetails.h"
#include "support/common/CallJournal.h"
#include "support/common/EventRecorder.h"
#include "support/exposure/ExposureStateTrail.h"
#include "support/flycapture/FakeFlyCaptureDevice.h"

namespace VexaTest {
namespace {

using State = VexaCore::ExposureState;
using VexaCore::ExposureThreadOstra;

// Only an upper bound for a hanging exposure; a wait ends as soon as Idle arrives.
constexpr int kWaitMs = 10000;

class ExposureThreadOstraTest : public ::testing::Test
{
protected:
    ExposureThreadOstraTest()
    {
        details.SetWidthAndHeight(1296, 964);
        device.Open();
        // A triggered camera is ready again at once.
        device.Script().OnCall("ReadRegister", [this](FakeCall&) {
            device.SetRegister(ExposureThreadOstra::TriggerRegister, 0);
        });
        WireBytes frame(1296 * 964 * 2);
        for (size_t i = 0; i < frame.size(); ++i)
            frame[i] = static_cast<unsigned char>(i * 7);
        device.FakeImage().SetData(frame);
        thread = std::make_unique<ExposureThreadOstra>(&device, &details);
    }
    // The thread goes first, while the device, the details and the exposure it may still be using
    // exist.
    ~ExposureThreadOstraTest() override { thread.reset(); }

    // One exposure from its start to its Idle; the trail of its states.
    std::vector<State> ExposeOnce()
    {
        // Created before the start, or the change to Waiting could be missed.
        ExposureStateTrail trail(thread.get());
        EXPECT_TRUE(thread->StartExposure(&exposure, 0.01f, false, false));
        EXPECT_TRUE(trail.WaitForIdle(1, kWaitMs)) << trail.Describe();
        return trail.States();
    }

    CallJournal journal;
    FakeFlyCaptureDevice device{4242, &journal, "Fly"};
    VexaCore::VexaCameraDetails details;
    // A member and not a local of ExposeOnce, because StartExposure gets its address and the
    // worker runs on after the call returns.
    VexaCore::VexaCameraExposureDetails exposure{0, 0, 64, 32, 1, 1};
    std::unique_ptr<ExposureThreadOstra> thread;
};

TEST_F(ExposureThreadOstraTest, AnExposureStaysWaitingAndIsReadyWithoutTheEvent)
{
    int readyEvents = 0;
    EventRecorder ready(thread->ImageReadyChanged(), [&] { ++readyEvents; });
    EXPECT_EQ(ExposeOnce(), (std::vector<State>{State::Waiting, State::Idle}));
    EXPECT_TRUE(thread->GetIsImageReady());
    EXPECT_FALSE(thread->GetImageFailed());
    EXPECT_EQ(readyEvents, 0);
    const VexaCore::IImageBuffer* buffer = thread->GetImageBuffer();
    ASSERT_NE(buffer, nullptr);
    EXPECT_EQ(buffer->NmrBytes(), 64 * 32 * 2);
    // Shared-memory buffers carry their file's description.
    EXPECT_NE(buffer->Info(), nullptr);
    EXPECT_EQ(thread->GetImageInfo()->GetWidth(), 64);
    EXPECT_EQ(journal.Count("SetConfigDropFrames"), 1u);
}

TEST_F(ExposureThreadOstraTest, AFailedTriggerWriteOrRetrievalEndsImageFailed)
{
    // A good exposure first, so there is a published buffer that a failure could wrongly replace.
    ASSERT_EQ(ExposeOnce().back(), State::Idle);
    const VexaCore::IImageBuffer* published = thread->GetImageBuffer();
    for (const char* failing : {"WriteRegister", "DownloadImage"}) {
        SCOPED_TRACE(failing);
        device.Script().SetFailure(failing, FakeAnswer::Result(7));
        // The retrieval is the second DownloadImage only when the capture reconfigures, which
        // it does not: the one of the download.
        device.Script().FailNext(failing);
        (void)ExposeOnce();
        EXPECT_TRUE(thread->GetImageFailed());
        EXPECT_FALSE(thread->GetIsImageReady());
        // A failed exposure leaves the last good buffer in place.
        EXPECT_EQ(thread->GetImageBuffer(), published);

        (void)ExposeOnce();
        EXPECT_TRUE(thread->GetIsImageReady());
        // The failure was for one call only, so this exposure succeeded, and its buffer is the one
        // the next pass must find unchanged.
        published = thread->GetImageBuffer();
    }
}

TEST_F(ExposureThreadOstraTest, AStartWhileWaitingIsRefusedAndTheDestructorJoins)
{
    std::latch inside(1);
    std::latch release(1);
    device.Script().OnCall("SetTriggerMode", [&](FakeCall&) {
        inside.count_down();
        release.wait();
    });
    ASSERT_TRUE(thread->StartExposure(&exposure, 0.01f, false, false));
    inside.wait();
    // The worker is held inside SetTriggerMode here, so the state cannot move on between these
    // checks.
    EXPECT_EQ(thread->GetExposureState(), State::Waiting);
    EXPECT_FALSE(thread->StartExposure(&exposure, 0.01f, false, false));
    // A cancel shows, and is honoured once the pass is over.
    EXPECT_TRUE(thread->CancelExposure());
    EXPECT_EQ(thread->GetExposureState(), State::Aborting);
    // Must come before StopAndJoin, which would otherwise wait for a worker that is itself waiting
    // for this release.
    release.count_down();
    thread->StopAndJoin();
    EXPECT_TRUE(thread->HasStopped());
    // Stopping a thread that has already stopped must simply return.
    thread->StopAndJoin();
}

}   // namespace
}   // namespace VexaTest
