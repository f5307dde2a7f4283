/*
 * Answers each bulk transfer from the first source that applies: free-running data, then pushed
 * bytes, then the front step of the script. The other calls set up or report that state under one
 * mutex, and Serve uses it up as the bus asks. Scripted and free-running data share one running
 * offset into the frame or pattern, which carries on from transfer to transfer; pushed bytes
 * bypass it. Serve remembers the link so that Push can wake a transfer left pending, and calls to
 * the link are made with the mutex released.
 */
#include "sim/usb/SimFx3Stream.h"

#include <algorithm>
#include <chrono>
#include <cstring>
#include <thread>

namespace VexaSim {

void SimFx3Stream::SetFrame(std::vector<unsigned char> frame)
{
    std::lock_guard<std::mutex> hold(mutex_);
    frame_ = std::move(frame);
    offset_ = 0;
}

void SimFx3Stream::SetScript(std::vector<Step> steps)
{
    std::lock_guard<std::mutex> hold(mutex_);
    script_.assign(steps.begin(), steps.end());
}

void SimFx3Stream::Append(const std::vector<Step>& steps)
{
    std::lock_guard<std::mutex> hold(mutex_);
    script_.insert(script_.end(), steps.begin(), steps.end());
}

// The size is taken now, so set the frame first; a later SetFrame does not change this step, and
// without a frame it delivers no bytes.
void SimFx3Stream::DeliverFrame()
{
    std::lock_guard<std::mutex> hold(mutex_);
    script_.push_back(Deliver(static_cast<int>(frame_.size())));
}

void SimFx3Stream::SetFreeRunning(bool on, double bytesPerSecond)
{
    std::lock_guard<std::mutex> hold(mutex_);
    freeRunning_ = on;
    bytesPerSecond_ = bytesPerSecond;
    // Switching the mode off clears the script too, so set a script after this call.
    script_.clear();
}

void SimFx3Stream::SetPacketSize(int bytes)
{
    std::lock_guard<std::mutex> hold(mutex_);
    packetSize_ = bytes > 0 ? bytes : 0;
}

int SimFx3Stream::MovePackets(SimBulkRequest& request, int ready, bool* overflow)
{
    *overflow = false;
    const int room = request.Room();
    // Nothing overflows when the data fits, packets are off, or the room is a whole number of
    // packets.
    if (ready <= room || packetSize_ == 0 || room % packetSize_ == 0) {
        int count = std::min(ready, room);
        Move(request, count);
        return count;
    }
    // The last packet would not fit: it is sent all the same and lost.
    const int whole = room / packetSize_ * packetSize_;
    // With packets of 1024, room 3000 and 5000 bytes ready, 2048 are moved, 1024 are lost and 3072
    // are answered as used.
    Move(request, whole);
    const int lost = std::min(packetSize_, ready - whole);
    // The offset passes the lost bytes, so the next transfer shows a gap; delivered_ does not
    // count them.
    offset_ += static_cast<uint64_t>(lost);
    *overflow = true;
    return whole + lost;
}

// Does not check the room itself, so count must not exceed it.
void SimFx3Stream::Move(SimBulkRequest& request, int count)
{
    unsigned char* out = request.data + request.transferred;
    int left = count;
    if (!frame_.empty()) {
        while (left > 0) {
            // Each pass copies up to the end of the frame at most. With a 10-byte frame at offset
            // 8, a count of 5 copies 2 bytes, wraps and copies 3.
            size_t at = static_cast<size_t>(offset_ % frame_.size());
            int piece = static_cast<int>(std::min<size_t>(static_cast<size_t>(left),
                                                          frame_.size() - at));
            std::memcpy(out, frame_.data() + at, static_cast<size_t>(piece));
            out += piece;
            left -= piece;
            offset_ += static_cast<uint64_t>(piece);
        }
    } else {
        // Built on first use; one period is enough because StreamByte repeats after it.
        if (pattern_.empty()) {
            pattern_.resize(PatternPeriod);
            for (int i = 0; i < PatternPeriod; ++i)
                pattern_[static_cast<size_t>(i)] = StreamByte(static_cast<uint64_t>(i));
        }
        while (left > 0) {
            int at = static_cast<int>(offset_ % PatternPeriod);
            int piece = std::min(left, PatternPeriod - at);
            std::memcpy(out, pattern_.data() + at, static_cast<size_t>(piece));
            out += piece;
            left -= piece;
            offset_ += static_cast<uint64_t>(piece);
        }
    }
    request.transferred += count;
    delivered_ += static_cast<uint64_t>(count);
}

SimBulkResult SimFx3Stream::Serve(SimBulkRequest& request, SimDeviceLink* link)
{
    std::unique_lock<std::mutex> hold(mutex_);
    // The cap bounds only this list; the maximum and the counter below go on.
    if (requested_.size() < MaxRecorded)
        requested_.push_back(request.length);
    maxRequested_ = std::max(maxRequested_, request.length);
    ++transfers_;

    // Free-running data fills whatever is asked, packets or not: it serves benchmarks, whose
    // frames need not be whole packets.
    if (freeRunning_) {
        int room = request.Room();
        if (bytesPerSecond_ <= 0.0) {
            Move(request, room);
            return SimBulkResult::Done();
        }
        // The timeout is in milliseconds and 0 means no limit, for which 1e9 seconds stands in.
        double limit = request.timeout > 0 ? request.timeout / 1000.0 : 1e9;
        double needed = room / bytesPerSecond_;
        bool fits = needed <= limit;
        double seconds = fits ? needed : limit;
        // At 1,000,000 bytes per second with a 100 ms timeout, a room of 200,000 needs 0.2 s, so
        // 100,000 bytes arrive and the transfer times out.
        int count = fits ? room : static_cast<int>(bytesPerSecond_ * limit);
        // Other threads can use the stream during the sleep; a frame set meanwhile is the one
        // copied afterwards.
        hold.unlock();
        std::this_thread::sleep_for(std::chrono::duration<double>(seconds));
        hold.lock();
        Move(request, std::min(count, room));
        return SimBulkResult::Done(fits ? LIBUSB_SUCCESS : LIBUSB_ERROR_TIMEOUT);
    }

    // The bus asks a pending transfer again only when the device kicks it, which a Push does:
    // pushed data goes first, whole or as far as the transfer has room.
    link_ = link;
    // The packet size plays no part here: what does not fit stays queued for the next transfer.
    if (!pushed_.empty()) {
        const int count = std::min<int>(request.Room(), static_cast<int>(pushed_.size()));
        std::copy_n(pushed_.begin(), count, request.data + request.transferred);
        pushed_.erase(pushed_.begin(), pushed_.begin() + count);
        request.transferred += count;
        delivered_ += static_cast<uint64_t>(count);
        return SimBulkResult::Done();
    }
    bool overflow = false;
    if (script_.empty())
        return SimBulkResult::Pending();
    Step& step = script_.front();
    switch (step.kind) {
    case StepKind::Deliver: {
        // The remainder stays in the step: Deliver(5000) fills a 4096-byte transfer, then ends the
        // next one short with 904. A lost packet counts as used.
        step.bytes -= MovePackets(request, step.bytes, &overflow);
        if (step.bytes <= 0)
            script_.pop_front();
        return SimBulkResult::Done(overflow ? LIBUSB_ERROR_OVERFLOW : LIBUSB_SUCCESS);
    }
    case StepKind::DeliverThenTimeout: {
        step.bytes -= MovePackets(request, step.bytes, &overflow);
        if (overflow) {
            // Once the data is used up the step turns into a plain time-out in place, so the
            // promised time-out still comes.
            if (step.bytes <= 0)
                step = Timeout();
            return SimBulkResult::Done(LIBUSB_ERROR_OVERFLOW);
        }
        if (request.Room() == 0) {
            // The transfer is full and completes; the time-out meets the next one.
            if (step.bytes <= 0)
                step = Timeout();
            return SimBulkResult::Done();
        }
        // The bytes already moved stay in the request while it waits out its time limit.
        script_.pop_front();
        return SimBulkResult::Pending();
    }
    case StepKind::Timeout:
        // Removed before waiting, so if a Push wakes this transfer the time-out is not met a
        // second time.
        script_.pop_front();
        return SimBulkResult::Pending();
    case StepKind::Stall:
        script_.pop_front();
        return SimBulkResult::Done(LIBUSB_ERROR_PIPE);
    case StepKind::Unplug:
        script_.pop_front();
        // Unlocked first, so the link can call back into the stream without a deadlock.
        hold.unlock();
        if (link != nullptr)
            link->Unplug();
        return SimBulkResult::Done(LIBUSB_ERROR_NO_DEVICE);
    }
    return SimBulkResult::Pending();
}

void SimFx3Stream::Push(const std::vector<unsigned char>& bytes)
{
    SimDeviceLink* link = nullptr;
    {
        std::lock_guard<std::mutex> hold(mutex_);
        pushed_.insert(pushed_.end(), bytes.begin(), bytes.end());
        // Copied under the lock and kicked after it, since the kick can lead to Serve, which needs
        // the mutex. Before a first scripted transfer there is no link and the bytes simply wait.
        link = link_;
    }
    if (link != nullptr)
        link->Kick();
}

size_t SimFx3Stream::Pushed() const
{
    std::lock_guard<std::mutex> hold(mutex_);
    return pushed_.size();
}

std::vector<int> SimFx3Stream::Requested() const
{
    std::lock_guard<std::mutex> hold(mutex_);
    return requested_;
}

int SimFx3Stream::MaxRequested() const
{
    std::lock_guard<std::mutex> hold(mutex_);
    return maxRequested_;
}

int SimFx3Stream::NmrTransfers() const
{
    std::lock_guard<std::mutex> hold(mutex_);
    return transfers_;
}

// Includes pushed and free-running bytes.
uint64_t SimFx3Stream::BytesDelivered() const
{
    std::lock_guard<std::mutex> hold(mutex_);
    return delivered_;
}

// A step delivered only in part still counts as one.
int SimFx3Stream::StepsLeft() const
{
    std::lock_guard<std::mutex> hold(mutex_);
    return static_cast<int>(script_.size());
}

// Resets the records only; the offset, the script and the pushed bytes stay, so the stream goes on
// where it was.
void SimFx3Stream::ClearRecords()
{
    std::lock_guard<std::mutex> hold(mutex_);
    requested_.clear();
    maxRequested_ = 0;
    transfers_ = 0;
    delivered_ = 0;
}

} // namespace VexaSim
