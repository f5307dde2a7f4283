/*
 * Simulates a camera's exposure cycle without a thread or timer: the caller passes in the time,
 * and State works out the phase from the stored start and abort times. Start, Stop, ImageReady and
 * SecondsRemaining go through State first, since an exposure finishes only when State is asked.
 * Start freezes the geometry and counts the exposure, and Image builds its test pattern from both.
 */
#include "sim/remote/SimRemoteCamera.h"

#include <algorithm>

namespace VexaSim {

namespace {

int MsBetween(SimRemoteCamera::Clock::time_point from, SimRemoteCamera::Clock::time_point to)
{
    return static_cast<int>(
        std::chrono::duration_cast<std::chrono::milliseconds>(to - from).count());
}

}   // namespace

SimRemoteCamera::SimRemoteCamera(int index, const SimRemoteDevice& device)
    : subWidth(device.width), subHeight(device.height), index_(index), device_(device)
{}

int SimRemoteCamera::State(Clock::time_point now)
{
    // An abort outranks an exposure, and Start is refused until it has run out.
    if (aborting_) {
        if (device_.abortNeverConfirmed || MsBetween(abortAt_, now) < AbortMS)
            return Aborting;
        aborting_ = false;
    }
    if (exposing_) {
        // With ms_ 1000 and downloadMs 200, 999 ms is Exposing, 1000 to 1199 is Downloading, and
        // from 1200 the camera is Idle with its image ready.
        const int elapsed = MsBetween(start_, now);
        if (elapsed < ms_ || device_.neverReady)
            return Exposing;
        if (elapsed < ms_ + device_.downloadMs)
            return Downloading;
        exposing_ = false;
        ready_ = true;
    }
    return Idle;
}

bool SimRemoteCamera::Start(int ms, Clock::time_point now)
{
    if (State(now) != Idle)
        return false;
    exposing_ = true;
    // An image that was ready but not fetched no longer counts as ready.
    ready_ = false;
    start_ = now;
    ms_ = std::max(0, ms);
    lastMs_ = ms_;
    ++exposures_;
    const int bx = std::max(1, binX);
    const int by = std::max(1, binY);
    // Later changes to the bins or subframe affect only the next exposure. Division rounds down:
    // width 1000 at bin 3 gives 333.
    geometry_ = {subX, subY, subWidth / bx, subHeight / by, bx, by};
    const auto wall = std::chrono::system_clock::now();
    startWall_ = std::chrono::system_clock::to_time_t(wall);
    startMs_ = static_cast<int>(
        std::chrono::duration_cast<std::chrono::milliseconds>(wall.time_since_epoch()).count() %
        1000);
    return true;
}

void SimRemoteCamera::Abort(Clock::time_point now)
{
    State(now);
    exposing_ = false;
    ready_ = false;
    // Set even when nothing was exposing, and a repeated abort starts the wait again.
    aborting_ = true;
    abortAt_ = now;
}

void SimRemoteCamera::Stop(Clock::time_point now)
{
    if (State(now) == Exposing)
        ms_ = MsBetween(start_, now);
}

bool SimRemoteCamera::ImageReady(Clock::time_point now)
{
    State(now);
    return ready_;
}

float SimRemoteCamera::SecondsRemaining(Clock::time_point now)
{
    if (State(now) != Exposing)
        return 0.0f;
    return static_cast<float>(ms_ - MsBetween(start_, now)) / 1000.0f;
}

SimRemoteCamera::Geometry SimRemoteCamera::ImageGeometry() const
{
    if (exposures_ > 0)
        return geometry_;
    const int bx = std::max(1, binX);
    const int by = std::max(1, binY);
    return {subX, subY, subWidth / bx, subHeight / by, bx, by};
}

std::shared_ptr<const std::vector<uint8_t>> SimRemoteCamera::Image()
{
    const Geometry g = ImageGeometry();
    // The size is compared too, because before the first exposure the geometry follows the current
    // settings.
    if (image_ && imageNumber_ == exposures_ && imageWidth_ == g.width && imageHeight_ == g.height)
        return image_;
    const size_t width = static_cast<size_t>(std::max(0, g.width));
    const size_t height = static_cast<size_t>(std::max(0, g.height));
    auto bytes = std::make_shared<std::vector<uint8_t>>(2 * width * height);
    uint8_t* out = bytes->data();
    for (size_t y = 0; y < height; ++y) {
        for (size_t x = 0; x < width; ++x) {
            // Low byte first: x 99, y 2, width 100 in exposure 1 gives 300, stored as 44, 1.
            const uint32_t value =
                static_cast<uint32_t>((x + y * width + static_cast<size_t>(exposures_)) % 65536);
            *out++ = static_cast<uint8_t>(value);
            *out++ = static_cast<uint8_t>(value >> 8);
        }
    }
    // A new buffer replaces the old one, so earlier callers keep their image unchanged.
    image_ = bytes;
    imageNumber_ = exposures_;
    imageWidth_ = g.width;
    imageHeight_ = g.height;
    return image_;
}

}   // namespace VexaSim
