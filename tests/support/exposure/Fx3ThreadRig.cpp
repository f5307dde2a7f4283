/*
 * Wires the fakes into an exposure thread and turns its asynchronous progress into bounded waits.
 * Make passes pointers to the rig's members, Start runs the thread, StartOne requests an exposure,
 * and the waits poll the thread or a counter that its workers raise. StartOne and the state and
 * image waits dereference the thread, so Make or Start must come first.
 */
#include "support/exposure/Fx3ThreadRig.h"

#include <chrono>
#include <sstream>

#include "exposure/fx3/ExposureThreadFX3PixelCorrectorSonyIMX428.h"
#include "platform/PlatformSleep.h"
#include "support/common/Eventually.h"

namespace VexaTest {

using namespace VexaCore;

Fx3ThreadRig::Fx3ThreadRig()
{
    camera.SetSerialNumber("RIG1");
    camera.SetDescription("FX3 test camera");
    camera.SetCanAbortExposureBeforeDownload(true);
    corrector =
        std::make_unique<ExposureThreadFX3PixelCorrectorSonyIMX428>(Width, Height, true, false);
}

Fx3ThreadRig::~Fx3ThreadRig()
{
    // A worker stopped at a gate cannot finish, so the gates open before the thread goes. The
    // explicit reset matters too: the sleep list, its lock and the counter are declared after the
    // thread and would otherwise be destroyed before it, while the wrapper still uses them.
    log.Release();
    wait.Hold(false);
    device.HoldReads(false);
    thread.reset();
}

void Fx3ThreadRig::Make(int width, int height)
{
    thread =
        std::make_unique<ExposureThreadFX3>(nullptr, &camera, width, height, &device, &fpga, &power,
                                            &options, corrector.get(), &wait, &remover, false);
    thread->SetThreadWrapperForTest([this](const std::function<void()>& body) {
        Platform::ScopedSleepRecorder recorder([this](int ms) {
            std::lock_guard<std::mutex> hold(sleepLock_);
            sleeps_.push_back(ms);
        });
        body();
        // Raised only after the body has returned, so a waiter that sees the count knows its
        // recorded sleeps are in the list.
        ++bodiesEnded_;
    });
}

void Fx3ThreadRig::Start()
{
    // Builds the default size only when no thread exists; another size needs Make first.
    if (!thread)
        Make();
    thread->Start();
}

bool Fx3ThreadRig::StartOne(float seconds, bool fast)
{
    return thread->StartExposure(&details, seconds, false, false, fast);
}

void Fx3ThreadRig::SetCountingFrame(int n)
{
    std::vector<uint16_t> frame(static_cast<size_t>(n));
    // Pixels are 16-bit, so the values are distinct and non-zero for n up to 65535.
    for (int i = 0; i < n; ++i)
        frame[static_cast<size_t>(i)] = static_cast<uint16_t>(i + 1);
    device.SetFrame(frame);
}

bool Fx3ThreadRig::WaitForState(ExposureState state)
{
    return Eventually([&] { return thread->GetExposureState() == state; }, TimeoutMs);
}

bool Fx3ThreadRig::WaitForImage()
{
    return Eventually([&] { return thread->GetIsImageReady(); }, TimeoutMs);
}

bool Fx3ThreadRig::WaitForBodiesEnded(int n)
{
    // The count runs from the rig's construction and is not reset by Make or ClearJournal.
    return Eventually([&] { return bodiesEnded_.load() >= n; }, TimeoutMs);
}

std::vector<int> Fx3ThreadRig::WorkerSleeps() const
{
    std::lock_guard<std::mutex> hold(sleepLock_);
    return sleeps_;
}

std::vector<std::string> Fx3ThreadRig::Registers() const
{
    std::vector<std::string> out;
    for (const JournalEntry& entry : journal.Entries()) {
        if (entry.op != "SendCommand" && entry.op != "SendCommand32")
            continue;
        if (entry.ints.empty() || entry.ints[0] == ExposureThreadFX3::StopCommand)
            continue;
        std::ostringstream text;
        // Hex stays set on a stream, so dec is restored for the arguments: 1025, 0, 16 gives
        // "0x401 0 16", not "0x401 0 10".
        text << "0x" << std::hex << entry.ints[0] << std::dec;
        for (size_t i = 1; i < entry.ints.size(); ++i)
            text << " " << entry.ints[i];
        out.push_back(text.str());
    }
    return out;
}

}   // namespace VexaTest
