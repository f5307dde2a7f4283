/*
 * Wires one exposure thread to a camera and journaling fakes, so that its waits return at once or
 * block when a test says so. The constructor fills the camera's slots first; Make then builds the
 * thread over those parts and hands it back to the camera, and later starts go to that thread. The
 * worker reaches the fakes through plain pointers, so both destructors end it before what it uses
 * goes.
 */
#include "support/exposure/ExposureThreadRig.h"

namespace VexaTest {

// --- TestableExposureThread ---

TestableExposureThread::~TestableExposureThread()
{
    // The worker calls WaitOnTrigger of this class: it must end before this part goes.
    StopAndJoin();
}

bool TestableExposureThread::WaitOnTrigger(int ms)
{
    journal_->Record("Thread", "Wait", {ms});
    if (onWait)
        onWait(ms);
    // onWait has run by now, so a hook can set holdWaits for this very wait. A wait of 0 ms is
    // answered false even while holding; a longer one passes -1 to the real wait instead of its
    // own time.
    if (ms > 0 && holdWaits.load())
        return ExposureThreadStandard::WaitOnTrigger(-1);
    return false;
}

// --- ExposureThreadRig ---

ExposureThreadRig::ExposureThreadRig()
    : journal(&io),
      sensor(&journal),
      shutter(&journal),
      hotPixels(&journal),
      columns(&journal),
      post(&journal),
      overlap(&journal),
      control(&journal),
      message(&journal)
{
    VexaCore::VexaCameraDetails& details = camera.Details();
    details.SetSerialNumber("RIG1");
    details.SetWidthAndHeight(64, 48);
    details.SetCanAbortExposureBeforeDownload(true);
    details.SetCameraTimedExposureLimit(2.4f);
    camera.Settings().SetSubFrame(0, 0, 64, 48);
    camera.Settings().SetBinning(1, 1);
    camera.SetShutterControl(&shutter);
    camera.SetHotPixelRemover(&hotPixels);
    camera.SetColumnRepair(&columns);
    camera.SetPostProcessor(&post);
    camera.SetOverlappedExposureControl(&overlap);
    camera.SetCameraControl(&sensor);
}

ExposureThreadRig::~ExposureThreadRig()
{
    thread_.reset();
}

TestableExposureThread& ExposureThreadRig::Make()
{
    // On a second Make the new thread is built before the old one is joined and destroyed.
    thread_ = std::make_unique<TestableExposureThread>(
        &journal, static_cast<VexaCore::ICameraIO*>(&io),
        static_cast<VexaCore::IVexaCameraDetails*>(&camera.Details()),
        static_cast<VexaCore::IManagableVexaCameraControl*>(&sensor),
        static_cast<VexaCore::IExposureSettings*>(&camera.Settings()),
        static_cast<VexaCore::IExposureControl*>(&control),
        static_cast<VexaCore::IGuidingControl*>(nullptr),
        static_cast<VexaCore::IPostProcessor*>(&post), static_cast<VexaCore::IParDevice*>(nullptr),
        static_cast<VexaCore::IVexaCamera*>(&camera),
        static_cast<VexaCore::IWindowMessage*>(&message));
    camera.SetExposureThread(thread_.get());
    return *thread_;
}

TestableExposureThread& ExposureThreadRig::MakeAndStart()
{
    Make().Start();
    return *thread_;
}

bool ExposureThreadRig::StartExposure(float seconds, bool awaitingTrigger, bool overlapped)
{
    return thread_->StartExposure(&camera.Settings(), seconds, awaitingTrigger, overlapped);
}

}   // namespace VexaTest
