/*
 * Wires a fake camera, exposure thread and image to a real hot-pixel remover and turns its
 * asynchronous calculation into a blocking call. Publish sets the image, Calculate starts the
 * work, and the completion hook queues the status that WaitForCalculation takes.
 */
#include "support/exposure/DarkFrameRig.h"

#include <chrono>

namespace VexaTest {

DarkFrameRig::DarkFrameRig(int pollMs, int64_t clockStepMs)
{
    camera.SetExposureThread(&thread);
    thread.SetPublished(&info, &buffer);
    thread.Start();
    VexaCore::HotPixelRemover::Options options;
    options.workers = 1;
    options.pollMs = pollMs;
    options.clockMs = [this, clockStepMs] {
        // fetch_add returns the value before the step, so a step of 5 reads 0, 5, 10. The reading
        // is stored separately because clock_ already holds the next one.
        const int64_t now = clock_.fetch_add(clockStepMs);
        clockReading_.store(now);
        return now;
    };
    options.calculated = [this](int status) {
        {
            std::lock_guard<std::mutex> hold(endsMutex_);
            ends_.push_back(status);
        }
        endsChanged_.notify_all();
    };
    remover = std::make_unique<VexaCore::HotPixelRemover>(std::move(options));
}

DarkFrameRig::~DarkFrameRig()
{
    // The remover's hooks use the clock and the ends list, which are declared after it and would
    // otherwise be destroyed before it.
    remover.reset();
    thread.Shutdown(false);
}

void DarkFrameRig::Publish(const std::vector<uint16_t>& pixels, int width, int height)
{
    info.SetWidth(width);
    info.SetHeight(height);
    buffer.SetPixels(pixels);
}

int DarkFrameRig::WaitForCalculation()
{
    std::unique_lock<std::mutex> hold(endsMutex_);
    // Ends are counted, not just signalled, so one that arrives before the wait is still found,
    // and each is handed out once.
    if (!endsChanged_.wait_for(hold, std::chrono::seconds(10),
                               [this] { return ends_.size() > endsSeen_; }))
        return -1;
    return ends_[endsSeen_++];
}

int DarkFrameRig::Calculate(float seconds)
{
    if (remover->HotPixelAdvancedStartCalculateHotPixels(&camera, seconds) != 0)
        return -1;
    return WaitForCalculation();
}

int DarkFrameRig::CalculateThreeByThree()
{
    Publish({100, 100, 100, 100, 60000, 100, 100, 100, 100}, 3, 3);
    return Calculate();
}

}   // namespace VexaTest
