/*
 * Carries bulk data between the endpoints and the bus commands through three buffers. Written
 * bytes gather in a pending buffer until Commit turns them into a frame; queued bytes wait until
 * RequestRead cuts a delivery from them, which Read then hands out piece by piece. Violations are
 * reported but do not stop the operation, so the state moves on even after a malformed command.
 */
#include "sim/usb/SimFx2Gpif.h"

#include "sim/usb/SimFx2Bridge.h"

#include <algorithm>
#include <cstring>
#include <string>

namespace VexaSim {

SimFx2Gpif::SimFx2Gpif(SimFx2ViolationSink violation) : violation_(std::move(violation))
{
}

SimFx2Answer SimFx2Gpif::LoadMode(const SimBridgeCommand& command)
{
    if (command.payload.size() != 152 && command.payload.size() != 172)
        violation_("parallel mode block of " + std::to_string(command.payload.size()) +
                   " bytes");
    modes_.push_back(command.payload);
    return {};
}

SimFx2Answer SimFx2Gpif::RequestRead(const SimBridgeCommand& command)
{
    // The value field holds the high half: value 1 with value2 2 asks for 65538 bytes.
    const uint32_t bytes = static_cast<uint32_t>(command.value) << 16 | command.value2;
    requests_.push_back(bytes);
    if (bytes % 2 != 0)
        violation_("parallel read of an odd byte count " + std::to_string(bytes));
    if (Undelivered() > 0)
        violation_("parallel read request while " + std::to_string(Undelivered()) +
                   " bytes of the last one are unread");
    // Runs before the queue is measured, so words queued by the observer still count towards this
    // delivery.
    if (requestObserver_)
        requestObserver_(bytes);

    // Only whole words leave the queue. With 5 bytes queued and 8 asked for, 4 are copied, 4 stay
    // zero, the status is 1 and the odd byte remains queued.
    const size_t available = std::min<size_t>(BytesQueued() & ~size_t{1}, bytes);
    // Replaces any unread rest of the previous delivery; the extra byte is the status slot.
    delivery_.assign(static_cast<size_t>(bytes) + 1, 0);
    if (available > 0)
        std::memcpy(delivery_.data(), queue_.data() + queueHead_, available);
    queueHead_ += available;
    // Consumption only advances the head index; the storage is released once everything queued has
    // been taken.
    if (queueHead_ == queue_.size()) {
        queue_.clear();
        queueHead_ = 0;
    }
    // A status set by the test overrides the computed one, for this delivery only.
    delivery_[bytes] = nextStatus_ != 0 ? nextStatus_ : (available < bytes ? 1 : 0);
    nextStatus_ = 0;
    delivered_ = 0;
    return {};
}

SimFx2Answer SimFx2Gpif::Commit(const SimBridgeCommand&)
{
    if (pending_.size() % 2 != 0)
        violation_("parallel write of an odd byte count " + std::to_string(pending_.size()));
    // Integer division drops a trailing odd byte: 5 pending bytes make 2 words.
    std::vector<uint16_t> frame(pending_.size() / 2);
    for (size_t i = 0; i < frame.size(); ++i)
        frame[i] = static_cast<uint16_t>(pending_[2 * i] | pending_[2 * i + 1] << 8);
    // The pending bytes are cleared and the frame is recorded before the observer runs, so it sees
    // a finished commit.
    pending_.clear();
    frames_.push_back(frame);
    if (frameObserver_)
        frameObserver_(frame);
    return {};
}

SimBulkResult SimFx2Gpif::Write(SimBulkRequest& request)
{
    const int n = request.Room();
    pending_.insert(pending_.end(), request.data + request.transferred,
                    request.data + request.transferred + n);
    request.transferred += n;
    return SimBulkResult::Done();
}

SimBulkResult SimFx2Gpif::Read(SimBulkRequest& request)
{
    if (Undelivered() == 0) {
        violation_("read on endpoint 0x88 with nothing asked for");
        return SimBulkResult::Done(LIBUSB_ERROR_TIMEOUT);
    }
    // A delivery may span several reads: 4 bytes asked for make 5 with the status, which reads
    // with room for 3 receive as 3 and then 2.
    const size_t n = std::min<size_t>(static_cast<size_t>(request.Room()), Undelivered());
    std::memcpy(request.data + request.transferred, delivery_.data() + delivered_, n);
    request.transferred += static_cast<int>(n);
    delivered_ += n;
    if (Undelivered() == 0) {
        delivery_.clear();
        delivered_ = 0;
    }
    return SimBulkResult::Done();
}

void SimFx2Gpif::QueueWords(const std::vector<uint16_t>& words)
{
    for (uint16_t w : words) {
        queue_.push_back(static_cast<uint8_t>(w & 0xFF));
        queue_.push_back(static_cast<uint8_t>(w >> 8));
    }
}

void SimFx2Gpif::QueueBytes(const std::vector<uint8_t>& bytes)
{
    queue_.insert(queue_.end(), bytes.begin(), bytes.end());
}

} // namespace VexaSim
