#pragma once

#include <cstdint>
#include <functional>
#include <vector>

#include <libusb.h>

#include "sim/usb/SimFx2Answer.h"
#include "sim/usb/SimUsbTypes.h"

namespace VexaSim {

// The bridge's 16-bit parallel bus (the FX2's GPIF):
// - command 8 loads a mode block, which is recorded;
// - bytes written to endpoint 0x02 wait for command 10, which commits them as one frame of
//   16-bit little-endian words; a test hook may answer the frame (by queueing words);
// - command 9 asks for (value << 16) | value2 bytes: the next reads on endpoint 0x88, over as
//   many transfers as the host makes, deliver exactly those bytes and then one status byte, 0.
//   When fewer words are queued the bridge sends what it has at once, zero-filled, with
//   status 1. A read on 0x88 with nothing asked for fails at once with LIBUSB_ERROR_TIMEOUT.
// Not thread-safe on its own: the board serialises it.
class SimFx2Gpif
{
public:
    explicit SimFx2Gpif(SimFx2ViolationSink violation);

    SimFx2Answer LoadMode(const SimBridgeCommand& command);
    SimFx2Answer RequestRead(const SimBridgeCommand& command);
    SimFx2Answer Commit(const SimBridgeCommand& command);
    void SetTimeout(uint16_t ms) { timeoutMs_ = ms; }

    SimBulkResult Write(SimBulkRequest& request);
    SimBulkResult Read(SimBulkRequest& request);

    // Words the bus will deliver to read requests, in order.
    void QueueWords(const std::vector<uint16_t>& words);
    void QueueBytes(const std::vector<uint8_t>& bytes);
    size_t BytesQueued() const { return queue_.size() - queueHead_; }
    // The status byte of the next delivery (0 restores the normal one).
    void SetNextStatus(uint8_t status) { nextStatus_ = status; }
    // Called for every read request (command 9) with its byte count, before the bridge takes
    // the words it delivers from the queue (with the board's lock held; it may queue words).
    void SetRequestObserver(std::function<void(uint32_t bytes)> observer)
    {
        requestObserver_ = std::move(observer);
    }
    // Called for every committed frame (with the board's lock held; it may use the board).
    void SetFrameObserver(std::function<void(const std::vector<uint16_t>&)> observer)
    {
        frameObserver_ = std::move(observer);
    }

    const std::vector<std::vector<uint8_t>>& Modes() const { return modes_; }
    const std::vector<std::vector<uint16_t>>& Frames() const { return frames_; }
    const std::vector<uint32_t>& Requests() const { return requests_; }
    uint16_t Timeout() const { return timeoutMs_; }
    // Bytes of the current delivery the host has not read yet; bytes written but not committed.
    size_t Undelivered() const { return delivery_.size() - delivered_; }
    size_t Uncommitted() const { return pending_.size(); }

private:
    SimFx2ViolationSink violation_;
    std::vector<std::vector<uint8_t>> modes_;
    std::vector<uint8_t> pending_;
    std::vector<std::vector<uint16_t>> frames_;
    std::function<void(const std::vector<uint16_t>&)> frameObserver_;
    std::function<void(uint32_t)> requestObserver_;
    std::vector<uint8_t> queue_;
    size_t queueHead_ = 0;
    std::vector<uint32_t> requests_;
    std::vector<uint8_t> delivery_;
    size_t delivered_ = 0;
    uint8_t nextStatus_ = 0;
    uint16_t timeoutMs_ = 0;
};

} // namespace VexaSim
