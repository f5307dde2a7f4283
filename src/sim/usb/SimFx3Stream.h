#pragma once

#include <cstdint>
#include <deque>
#include <mutex>
#include <vector>

#include "sim/usb/ISimUsbPersonality.h"

namespace VexaSim {

// The image stream of a simulated FX3 camera on bulk endpoint 0x84, with libusb's transfer
// semantics. Each bulk transfer consumes the next step of a script the test writes; once the
// script is used up every transfer times out. A free-running mode delivers data as fast as it is
// asked for, or at a set rate, for benchmarks.
//
// The bytes delivered are the frame, from its start on (cycling when a script asks for more);
// without a frame, byte k of the stream is StreamByte(k). Thread-safe.
class SimFx3Stream
{
public:
    enum class StepKind
    {
        Deliver,              // n bytes; fewer than asked completes as a short packet
        Timeout,              // moves nothing and waits out the transfer's own time limit
        DeliverThenTimeout,   // n bytes, then LIBUSB_ERROR_TIMEOUT with that partial count
        Stall,                // LIBUSB_ERROR_PIPE
        Unplug,               // the device leaves the bus: LIBUSB_ERROR_NO_DEVICE
    };
    struct Step
    {
        StepKind kind = StepKind::Timeout;
        int bytes = 0;
    };
    static Step Deliver(int bytes) { return {StepKind::Deliver, bytes}; }
    static Step Timeout() { return {StepKind::Timeout, 0}; }
    static Step DeliverThenTimeout(int bytes) { return {StepKind::DeliverThenTimeout, bytes}; }
    static Step Stall() { return {StepKind::Stall, 0}; }
    static Step Unplug() { return {StepKind::Unplug, 0}; }

    // Without a frame the stream repeats a pattern of this many bytes (a prime, so that data
    // landing at a wrong offset shows).
    static constexpr int PatternPeriod = 4093;
    static unsigned char StreamByte(uint64_t offset)
    {
        uint64_t i = offset % PatternPeriod;
        return static_cast<unsigned char>((i * 7 + (i >> 8) + 1) & 0xFF);
    }

    // The frame the stream delivers; the stream starts again at its first byte.
    void SetFrame(std::vector<unsigned char> frame);
    // Replaces the script; Append adds steps behind it.
    void SetScript(std::vector<Step> steps);
    void Append(const std::vector<Step>& steps);
    // A script step delivering the whole frame in one go.
    void DeliverFrame();
    // With bytesPerSecond 0 every transfer is filled at once; otherwise data flows at that rate
    // and a transfer the rate cannot fill in its time limit ends with what arrived and
    // LIBUSB_ERROR_TIMEOUT. Replaces the script while on.
    void SetFreeRunning(bool on, double bytesPerSecond = 0.0);

    // The endpoint's maximum packet size (SuperSpeed bulk: 1024). Data travels in packets of
    // this size, a shorter one ending a transfer. When more data is ready than a transfer has
    // room for and that room is no whole number of packets, the packet that does not fit
    // overflows the transfer: the whole packets before it arrive, the packet is lost, and the
    // transfer ends with LIBUSB_ERROR_OVERFLOW, as a host controller reports babble. 0 (the
    // default) moves data without packets. The script's steps follow it; free-running data
    // does not.
    static constexpr int SuperSpeedPacket = 1024;
    void SetPacketSize(int bytes);

    // Data the camera sends now (a read-out frame): served before the script. A transfer that
    // finds nothing pushed and no script step waits up to its time-out for pushed data, then
    // ends with what arrived (a short packet) or times out.
    void Push(const std::vector<unsigned char>& bytes);
    // Pushed bytes not yet taken.
    size_t Pushed() const;

    // Serves one bulk IN transfer of endpoint 0x84.
    SimBulkResult Serve(SimBulkRequest& request, SimDeviceLink* link);

    // What the host asked for: the length of every transfer, in order.
    std::vector<int> Requested() const;
    int MaxRequested() const;
    int NmrTransfers() const;
    uint64_t BytesDelivered() const;
    int StepsLeft() const;
    void ClearRecords();

private:
    void Move(SimBulkRequest& request, int count);   // mutex held
    // Moves up to ready bytes into the request as packets do; answers how many bytes of the
    // stream were used (moved, plus a lost packet) and sets overflow. Mutex held.
    int MovePackets(SimBulkRequest& request, int ready, bool* overflow);

    static constexpr size_t MaxRecorded = 100000;
    std::deque<unsigned char> pushed_;
    SimDeviceLink* link_ = nullptr;   // the link of the last transfer, to kick after a Push

    mutable std::mutex mutex_;
    std::vector<unsigned char> frame_;
    std::vector<unsigned char> pattern_;
    std::deque<Step> script_;
    uint64_t offset_ = 0;
    bool freeRunning_ = false;
    double bytesPerSecond_ = 0.0;
    int packetSize_ = 0;
    std::vector<int> requested_;   // the first MaxRecorded transfers
    int maxRequested_ = 0;
    int transfers_ = 0;
    uint64_t delivered_ = 0;
};

} // namespace VexaSim
