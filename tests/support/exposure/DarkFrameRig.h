#pragma once

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <memory>
#include <mutex>
#include <vector>

#include "exposure/fixups/HotPixelRemover.h"
#include "exposure/records/ImageInfo.h"
#include "support/camera/FakeVexaCamera.h"
#include "support/common/CallJournal.h"
#include "support/exposure/FakeExposureThread.h"
#include "support/exposure/FakeImageBuffer.h"

namespace VexaTest {

// A hot-pixel remover with a camera to take dark frames from: a FakeVexaCamera whose exposure
// thread is a started FakeExposureThread that publishes Publish's image, and a remover built
// with the rig's seams: one worker, pollMs (1 by default), the rig's clock (it reads
// clockStepMs further on at every reading, starting at 0) and a completion hook that
// WaitForCalculation waits on. Owns all of them; the remover goes first, so its worker never
// outlives the camera it borrows.
class DarkFrameRig
{
public:
    explicit DarkFrameRig(int pollMs = 1, int64_t clockStepMs = 0);
    ~DarkFrameRig();
    DarkFrameRig(const DarkFrameRig&) = delete;
    DarkFrameRig& operator=(const DarkFrameRig&) = delete;

    // What the thread publishes from now on.
    void Publish(const std::vector<uint16_t>& pixels, int width, int height);
    // Starts a calculation and waits for its end; answers the remover's status after it, or
    // -1 when the start was refused (then nothing is waited for) or no end came in 10 s.
    int Calculate(float seconds = 1.0f);
    // Waits for the next calculation end; its status, or -1 after 10 s without.
    int WaitForCalculation();
    // Calculates the 3 x 3 dark frame of hundreds with a hot centre; the status as Calculate.
    int CalculateThreeByThree();
    // The last clock reading.
    int64_t LastClockMs() const { return clockReading_.load(); }
    void RemoveRemover() { remover.reset(); }

    CallJournal journal;
    FakeVexaCamera camera{&journal};
    VexaCore::ImageInfo info;
    FakeImageBuffer buffer;
    FakeExposureThread thread{&journal};
    std::unique_ptr<VexaCore::HotPixelRemover> remover;

private:
    std::atomic<int64_t> clock_{0};
    std::atomic<int64_t> clockReading_{-1};
    std::mutex endsMutex_;
    std::condition_variable endsChanged_;
    std::vector<int> ends_;
    size_t endsSeen_ = 0;
};

}   // namespace VexaTest
