/*
 * Plays a scripted camera to an exposure thread while the test steers and inspects it through the
 * same object. A rig passes an operation through Enter, which records it and may park the caller,
 * and then calls the method that answers from the script and the exposure counters. One mutex
 * guards this shared state, and one condition variable tells both that a call is parked and that
 * it may go on. GetImageData must run before Pixels or CopyImage, since it builds the pixels they
 * hand out.
 */
#include "support/relay/RelayCameraModel.h"

#include <algorithm>
#include <chrono>
#include <cstring>

namespace VexaTest {

void RelayCameraModel::SetScript(const Script& script)
{
    std::lock_guard<std::mutex> hold(mutex_);
    script_ = script;
}

RelayCameraModel::Script RelayCameraModel::GetScript() const
{
    std::lock_guard<std::mutex> hold(mutex_);
    return script_;
}

void RelayCameraModel::Enter(const std::string& op, bool handleOk)
{
    std::unique_lock<std::mutex> hold(mutex_);
    ops_.push_back(op);
    // Once a call came with a wrong handle this stays set; ClearOps does not reset it.
    foreignHandle_ = foreignHandle_ || !handleOk;
    auto found = holds_.find(op);
    if (found == holds_.end())
        return;
    // After Hold(op, 2) two calls pass, taking the count from 2 to 0, and the third one stops.
    if (found->second > 0) {
        --found->second;
        return;
    }
    held_ = op;
    changed_.notify_all();
    // Waiting gives up the mutex, so WaitUntilHeld and Release can run while this call is parked.
    changed_.wait(hold, [&] { return holds_.count(op) == 0; });
    held_.clear();
    changed_.notify_all();
}

int RelayCameraModel::StartExposure()
{
    std::lock_guard<std::mutex> hold(mutex_);
    if (script_.startResult != 0)
        return script_.startResult;
    ++exposures_;
    polls_ = 0;
    aborting_ = false;
    return 0;
}

bool RelayCameraModel::ImageReady()
{
    std::lock_guard<std::mutex> hold(mutex_);
    if (aborting_ || script_.neverReady)
        return false;
    // With states {2, 3} two CameraState polls must come first; with an empty list the image is
    // ready at once.
    return polls_ >= static_cast<int>(script_.states.size());
}

int RelayCameraModel::CameraState()
{
    std::lock_guard<std::mutex> hold(mutex_);
    if (aborting_) {
        // With abortPolls at 1 the first poll gives 5 and the next gives 0. The floor at 0 keeps
        // an abort that is never confirmed from driving the count negative.
        if (script_.abortNeverConfirmed || abortPolls_ > 0) {
            abortPolls_ = std::max(0, abortPolls_ - 1);
            return 5;
        }
        return 0;
    }
    if (script_.states.empty())
        return 0;
    // Polls past the end repeat the last state: {2, 3} gives 2, 3, 3.
    const size_t at = std::min(static_cast<size_t>(polls_), script_.states.size() - 1);
    ++polls_;
    return script_.states[at];
}

int RelayCameraModel::AbortExposure()
{
    std::lock_guard<std::mutex> hold(mutex_);
    // Stays set until a later StartExposure is accepted, so ImageReady answers false even after
    // the abort is confirmed.
    aborting_ = true;
    abortPolls_ = script_.abortPolls;
    return 0;
}

void RelayCameraModel::GetImageData(int* x, int* y, int* width, int* height, int* xBin, int* yBin)
{
    std::lock_guard<std::mutex> hold(mutex_);
    *x = script_.x;
    *y = script_.y;
    *width = script_.width;
    *height = script_.height;
    *xBin = script_.xBin;
    *yBin = script_.yBin;
    pixels_.clear();
    // Multiplied in 64 bits so that large scripted sizes can't overflow. A count outside 1 to
    // 16777216 leaves the image empty, though the outputs above still report the scripted size.
    const int64_t count = static_cast<int64_t>(script_.width) * script_.height;
    if (count <= 0 || count > (1 << 24))
        return;
    pixels_.resize(static_cast<size_t>(count));
    for (size_t i = 0; i < pixels_.size(); ++i)
        pixels_[i] = static_cast<uint16_t>((i + static_cast<size_t>(exposures_)) & 0xFFFF);
}

const uint16_t* RelayCameraModel::Pixels()
{
    std::lock_guard<std::mutex> hold(mutex_);
    return script_.nullPixels ? nullptr : pixels_.data();
}

void RelayCameraModel::CopyImage(int* count, unsigned char* buffer, int capacity)
{
    std::lock_guard<std::mutex> hold(mutex_);
    const int size = static_cast<int>(pixels_.size() * 2);
    if (script_.zeroCount || buffer == nullptr || size > capacity) {
        *count = 0;
        return;
    }
    // countDelta changes only the reported count: 100 × 50 pixels copy 10000 bytes, and a delta of
    // -2 reports 9998.
    std::memcpy(buffer, pixels_.data(), static_cast<size_t>(size));
    *count = size + script_.countDelta;
}

void RelayCameraModel::Hold(const std::string& op, int skip)
{
    std::lock_guard<std::mutex> hold(mutex_);
    holds_[op] = skip;
}

bool RelayCameraModel::WaitUntilHeld(const std::string& op, int timeoutMs)
{
    std::unique_lock<std::mutex> hold(mutex_);
    return changed_.wait_for(hold, std::chrono::milliseconds(timeoutMs),
                             [&] { return held_ == op; });
}

void RelayCameraModel::Release()
{
    std::lock_guard<std::mutex> hold(mutex_);
    // Drops the holds that no call has reached yet as well.
    holds_.clear();
    changed_.notify_all();
}

std::vector<std::string> RelayCameraModel::Ops() const
{
    std::lock_guard<std::mutex> hold(mutex_);
    return ops_;
}

size_t RelayCameraModel::Count(const std::string& op) const
{
    std::lock_guard<std::mutex> hold(mutex_);
    return static_cast<size_t>(std::count(ops_.begin(), ops_.end(), op));
}

bool RelayCameraModel::AllCallsCarriedHandle() const
{
    std::lock_guard<std::mutex> hold(mutex_);
    return !foreignHandle_;
}

void RelayCameraModel::ClearOps()
{
    std::lock_guard<std::mutex> hold(mutex_);
    ops_.clear();
}

int RelayCameraModel::Exposures() const
{
    std::lock_guard<std::mutex> hold(mutex_);
    return exposures_;
}

std::vector<unsigned char> RelayCameraModel::ExpectedImage(int n, int width, int height) const
{
    std::vector<unsigned char> bytes(static_cast<size_t>(width) * height * 2);
    for (size_t i = 0; i < bytes.size() / 2; ++i) {
        const auto pixel = static_cast<uint16_t>((i + static_cast<size_t>(n)) & 0xFFFF);
        std::memcpy(&bytes[2 * i], &pixel, 2);
    }
    return bytes;
}

}   // namespace VexaTest
