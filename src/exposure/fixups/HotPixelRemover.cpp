/*
 * Keeps the hot-pixel settings, obtains the lists of hot pixels and applies them to images through
 * corrector_. The configuring calls only store atomics, which RemoveHotPixels picks up on the next
 * image. In automatic mode each image is corrected with the list of the image before it; in
 * advanced mode the list comes from a dark frame that Calculate waits for on worker_. calculating_
 * admits one calculation at a time and refuses configuration meanwhile, while ready_ tells
 * RemoveHotPixels that the results behind darkMutex_ may be used.
 */
#include "exposure/fixups/HotPixelRemover.h"

#include <utility>

#include "camera/IVexaCamera.h"
#include "camera/IVexaCameraDetails.h"
#include "camera/controls/ControlResult.h"
#include "core/diagnostics/DebugHelper.h"
#include "exposure/buffers/IImageBuffer.h"
#include "exposure/fixups/HotPixelAnalysis.h"
#include "exposure/records/IImageInfo.h"
#include "exposure/threads/IExposureInfo.h"
#include "platform/PlatformClock.h"

namespace VexaCore {

HotPixelRemover::HotPixelRemover() : HotPixelRemover(Options{})
{}

HotPixelRemover::HotPixelRemover(Options options)
    : corrector_(options.workers),
      pollMs_(options.pollMs),
      clockMs_(std::move(options.clockMs)),
      calculated_(std::move(options.calculated)),
      worker_("HotPixelRemover", 20)
{}

HotPixelRemover::~HotPixelRemover()
{
    // The calculation's poll is a wait on the worker's trigger, which Join signals.
    worker_.Join();
}

// The frequency is first reduced to ticks per millisecond: at 10,000,000 ticks a second that is
// 10,000, so a counter of 25,000,000 reads as 2,500 ms.
int64_t HotPixelRemover::NowMs() const
{
    if (clockMs_)
        return clockMs_();
    return Platform::PlatformClock::PerformanceCounter() /
        (Platform::PlatformClock::PerformanceFrequency() / 1000);
}

// A null camera, or one without details, is not refused as colour. The colour test comes first, so
// a colour camera gets NoFunction even while a calculation runs.
int HotPixelRemover::Refusal(IVexaCamera* camera) const
{
    IVexaCameraDetails* details = camera == nullptr ? nullptr : camera->GetCameraDetails();
    if (details != nullptr && details->GetColourType() == CameraColourType::Colour)
        return ControlResult::NoFunction;
    if (calculating_.load())
        return ControlResult::Failed;
    return ControlResult::Success;
}

// Only raises forgetAutomatic_; the list itself is cleared by the exposure thread in its next
// RemoveHotPixels, because that thread uses it without a lock. Enabling again while already
// enabled keeps the list, unless the call also leaves advanced mode.
void HotPixelRemover::SetMode(bool enable, bool advanced)
{
    // A list found before removal was off, or before advanced mode, belongs to other images.
    const bool wasAdvanced = advanced_.exchange(advanced);
    if ((enable && !enabled_.load()) || (wasAdvanced && !advanced))
        forgetAutomatic_.store(true);
    enabled_.store(enable);
}

// Puts exclusion and sensitivity back to their defaults, so nothing set by an earlier advanced
// call carries over into automatic mode.
int HotPixelRemover::HotPixelAutoRemoval(bool enable, IVexaCamera* camera)
{
    if (const int refused = Refusal(camera); refused != ControlResult::Success)
        return refused;
    SetMode(enable, false);
    exclude_.store(false);
    sensitivity_.store(static_cast<int>(HotPixelSensitivity::Default));
    return ControlResult::Success;
}

int HotPixelRemover::HotPixelAdvancedRemoval(bool enable, bool advanced, bool exclude,
                                             HotPixelSensitivity sensitivity, IVexaCamera* camera)
{
    if (const int refused = Refusal(camera); refused != ControlResult::Success)
        return refused;
    exclude_.store(exclude);
    sensitivity_.store(static_cast<int>(sensitivity));
    SetMode(enable, advanced);
    return ControlResult::Success;
}

int HotPixelRemover::HotPixelAdvancedStartCalculateHotPixels(IVexaCamera* camera, float seconds)
{
    // Unlike the configuring calls, this one needs a real camera, because the worker exposes
    // through it.
    if (camera == nullptr)
        return ControlResult::BadArgument;
    IVexaCameraDetails* details = camera->GetCameraDetails();
    if (details != nullptr && details->GetColourType() == CameraColourType::Colour)
        return ControlResult::NoFunction;
    // One calculation at a time: the second would work on the same results.
    if (calculating_.exchange(true))
        return ControlResult::Failed;
    // From here advanced removal passes images unchanged until the new dark frame is in, although
    // the old list is still stored.
    ready_.store(false);
    status_.store(ControlResult::Success);
    // The last calculation has cleared its flag as its last step; its thread is ending.
    worker_.Join();
    if (!worker_.Start([this, camera, seconds] { Calculate(camera, seconds); })) {
        // Without giving the flag back, every later start and configuring call would be refused.
        calculating_.store(false);
        return ControlResult::Failed;
    }
    return ControlResult::Success;
}

// The status is already Success while a calculation is still waiting, so only done tells that a
// dark frame is there. Failed with done false means the wait timed out.
int HotPixelRemover::HotPixelAdvancedCalculationComplete(bool* done)
{
    if (done != nullptr)
        *done = ready_.load();
    return status_.load();
}

void HotPixelRemover::Calculate(IVexaCamera* camera, float seconds)
{
    camera->StartExposure(seconds);   // a refusal is not an error (see the class comment)
    const int64_t start = NowMs();
    for (;;) {
        if (TakeDarkFrame(camera->GetExposureInfo()))
            break;
        // Waiting on the worker's trigger rather than sleeping lets Join end the wait early;
        // ShouldRun then tells a stop from an elapsed poll.
        worker_.TimedWait(pollMs_);
        if (!worker_.ShouldRun()) {
            // A stopped calculation leaves status_ and ready_ as they were and does not call
            // calculated_.
            calculating_.store(false);
            return;
        }
        // Whole seconds are compared, so the limit is passed up to a second late: with seconds = 2
        // the limit is 7, 7,999 ms counts as 7 and goes on, and 8,000 ms times out.
        const int64_t wholeSeconds = (NowMs() - start) / 1000;
        if (static_cast<double>(wholeSeconds) >
            static_cast<double>(seconds) + DarkFrameGraceSeconds) {
            DebugHelper::App()->WriteLine(
                "Failed to populate Advanced Hot Pixel Dark Frame, exposure timed out");
            status_.store(ControlResult::Failed);
            calculating_.store(false);
            if (calculated_)
                calculated_(ControlResult::Failed);
            return;
        }
    }
    // Set after TakeDarkFrame has stored its results and before calculating_ drops. A start that
    // then wins the flag clears ready_ afterwards, so this store cannot undo it.
    ready_.store(true);
    calculating_.store(false);
    status_.store(ControlResult::Success);
    if (calculated_)
        calculated_(ControlResult::Success);
}

bool HotPixelRemover::TakeDarkFrame(IExposureInfo* info)
{
    if (info == nullptr || !info->GetIsImageReady())
        return false;
    const IImageInfo* image = info->GetImageInfo();
    const IImageBuffer* buffer = info->GetImageBuffer();
    if (image == nullptr || buffer == nullptr || buffer->Pixels() == nullptr)
        return false;
    const int width = image->GetWidth();
    const int height = image->GetHeight();
    const int64_t count = static_cast<int64_t>(width) * height;
    // An image whose buffer does not hold its pixels cannot be read; wait for the next one.
    if (width <= 0 || height <= 0 || 2 * count > buffer->NmrBytes())
        return false;

    // The analysis fills locals without the lock, so a removal on the exposure thread waits at
    // most for the moves below, and sees either the old results or the new ones, not a mixture.
    std::vector<int> list;
    std::map<int, std::vector<int>> neighbours;
    double threshold = 0.0;
    HotPixelAnalysis::Analyse(buffer->Pixels(), width, height, sensitivity_.load(), list,
                              &threshold, neighbours);
    std::lock_guard<std::mutex> hold(darkMutex_);
    darkList_ = std::move(list);
    neighbours_ = std::move(neighbours);
    darkThreshold_ = threshold;
    darkWidth_ = width;
    darkHeight_ = height;
    return true;
}

int HotPixelRemover::RemoveHotPixels(unsigned short* pixels, int width, int height)
{
    // Done before the enabled test, so a pending request is honoured even when this image is then
    // passed through. The zero sizes match no valid image, which is what makes the next one
    // analysed only.
    if (forgetAutomatic_.exchange(false)) {
        automatic_.clear();
        automaticWidth_ = 0;
        automaticHeight_ = 0;
    }
    if (!enabled_.load() || pixels == nullptr || width <= 0 || height <= 0)
        return 0;
    const bool exclude = exclude_.load();

    if (advanced_.load()) {
        if (!ready_.load())
            return 0;
        // Held through Correct, because the rule points straight into neighbours_ and darkList_,
        // which the worker may otherwise replace during the correction.
        std::lock_guard<std::mutex> hold(darkMutex_);
        // A dark frame of another geometry would correct the wrong places.
        if (width != darkWidth_ || height != darkHeight_)
            return 0;
        HotPixelCorrector::Rule rule;
        rule.neighbours = &neighbours_;
        if (exclude) {
            // The corrector looks neighbours up by binary search, which works because the analysis
            // lists pixels in index order.
            rule.exclusion = HotPixelExclusion::NotListed;
            rule.excluded = &darkList_;
        }
        corrector_.Correct(pixels, width, height, darkList_, rule);
        return 0;
    }

    // The previous image's list is set aside; this image, uncorrected, gives the next one.
    std::swap(previous_, automatic_);
    // Compared before the stored size is overwritten: it must be the size previous_ was found in,
    // not this image's.
    const bool sameSize = width == automaticWidth_ && height == automaticHeight_;
    HotPixelAnalysis::Analyse(pixels, width, height, sensitivity_.load(), automatic_, &threshold_);
    automaticWidth_ = width;
    automaticHeight_ = height;
    if (!sameSize)
        return 0;
    // No neighbour map is given here, so the corrector finds neighbours by position.
    HotPixelCorrector::Rule rule;
    if (exclude) {
        rule.exclusion = HotPixelExclusion::BelowThreshold;
        rule.threshold = threshold_;
    }
    corrector_.Correct(pixels, width, height, previous_, rule);
    return 0;
}

// Returns a copy, so the caller may keep it while a later calculation replaces the list.
std::vector<int> HotPixelRemover::DarkList() const
{
    std::lock_guard<std::mutex> hold(darkMutex_);
    return darkList_;
}

std::map<int, std::vector<int>> HotPixelRemover::NeighbourMap() const
{
    std::lock_guard<std::mutex> hold(darkMutex_);
    return neighbours_;
}

double HotPixelRemover::DarkThreshold() const
{
    std::lock_guard<std::mutex> hold(darkMutex_);
    return darkThreshold_;
}

// Answers 0 until a first dark frame has been taken.
int HotPixelRemover::DarkFramePixelCount() const
{
    std::lock_guard<std::mutex> hold(darkMutex_);
    return darkWidth_ * darkHeight_;
}

}   // namespace VexaCore
