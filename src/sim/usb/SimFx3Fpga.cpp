/*
 * Plays the configuration side of an FPGA: it collects bitstream chunks and decides at a status
 * read whether they configured it. Data appends to the wire and marks it as pending, Status has
 * Settle judge it once, and Reset clears the wire for a new attempt. The setters shape what Status
 * reports, and the getters show a test what the host sent. One mutex guards the state and is
 * released before a violation goes to the link.
 */
#include "sim/usb/SimFx3Fpga.h"

#include <algorithm>
#include <cstring>

namespace VexaSim {

namespace {

// The configuration port takes the bits of each byte in the opposite order to the .bit file.
unsigned char Reversed(unsigned char byte)
{
    // Takes bits from the low end and pushes them in from the right, so 0x01 becomes 0x80 and 0xAA
    // becomes 0x55.
    unsigned char result = 0;
    for (int bit = 0; bit < 8; ++bit) {
        result = static_cast<unsigned char>((result << 1) | (byte & 1));
        byte = static_cast<unsigned char>(byte >> 1);
    }
    return result;
}

// Accepts the pattern at any offset. The wire is one joined buffer, so a pattern split over two
// chunks is found as well.
bool HoldsWireSync(const SimFx3Fpga::Bytes& wire)
{
    static const unsigned char sync[] = {0x55, 0x99, 0xAA, 0x66};
    return std::search(wire.begin(), wire.end(), std::begin(sync), std::end(sync)) != wire.end();
}

}   // namespace

void SimFx3Fpga::Violation(SimDeviceLink* link, const std::string& reason)
{
    if (link != nullptr)
        link->Violation("FX3 FPGA: " + reason);
}

// Judges all bytes since the last reset, not just the latest chunk. A status read in the middle of
// a transfer therefore judges a partial stream: with an expected image that is a mismatch, and
// without one the FPGA may already configure and refuse the next chunk.
std::string SimFx3Fpga::Settle()
{
    if (!pending_)
        return "";
    // Cleared before the comparison, so a mismatch is reported once and not again until more data
    // arrives.
    pending_ = false;
    if (expected_) {
        const Bytes& image = *expected_;
        // Counts the matching leading bytes. If 60 correct bytes of a 100-byte image were sent, it
        // stops at 60, which the message gives as the first difference.
        size_t same = 0;
        while (same < image.size() && same < wire_.size() && wire_[same] == Reversed(image[same]))
            ++same;
        if (same != image.size() || same != wire_.size())
            return "the bitstream on the wire differs from the expected image at byte " +
                std::to_string(same) + " (" + std::to_string(wire_.size()) + " bytes sent, " +
                std::to_string(image.size()) + " expected)";
    }
    configured_ = !neverConfigures_ && HoldsWireSync(wire_);
    return "";
}

int SimFx3Fpga::Status(SimControlRequest& request, SimDeviceLink* link)
{
    if (request.length != StatusLength) {
        Violation(link, "a status read of " + std::to_string(request.length) + " bytes");
        return LIBUSB_ERROR_PIPE;
    }
    // Filled under the lock and copied out after it, so that the violation can be reported without
    // holding the mutex. A mismatch still gets a normal answer, with byte 0 at 1.
    unsigned char status[StatusLength];
    std::string violation;
    {
        std::lock_guard<std::mutex> hold(mutex_);
        violation = Settle();
        // The override changes only the reported number; Count() and Wire() keep giving what was
        // received.
        const int32_t count = reportedCount_ ? *reportedCount_ : static_cast<int32_t>(wire_.size());
        status[0] = configured_ ? 0 : 1;
        status[1] = cs_;
        for (int i = 0; i < 4; ++i)
            status[2 + i] = static_cast<unsigned char>(static_cast<uint32_t>(count) >> (8 * i));
        status[6] = initB_;
        status[7] = flashResult_;
        status[8] = swapped_;
    }
    if (!violation.empty())
        Violation(link, violation);
    std::memcpy(request.data, status, StatusLength);
    return StatusLength;
}

// Expected image, status settings and the never-configures switch survive a reset; resets_ keeps
// counting.
void SimFx3Fpga::Reset()
{
    std::lock_guard<std::mutex> hold(mutex_);
    configured_ = false;
    pending_ = false;
    wire_.clear();
    chunks_.clear();
    ++resets_;
}

int SimFx3Fpga::Data(const SimControlRequest& request, SimDeviceLink* link)
{
    if (request.length == 0 || request.length > MaxChunk) {
        Violation(link, "a bitstream chunk of " + std::to_string(request.length) + " bytes");
        return LIBUSB_ERROR_PIPE;
    }
    {
        std::lock_guard<std::mutex> hold(mutex_);
        // A configured FPGA takes nothing: a refused chunk leaves wire and chunk list unchanged.
        if (!configured_) {
            wire_.insert(wire_.end(), request.data, request.data + request.length);
            chunks_.push_back(request.length);
            pending_ = true;
            return request.length;
        }
    }
    Violation(link, "a bitstream chunk to a configured FPGA that was not reset");
    return LIBUSB_ERROR_PIPE;
}

void SimFx3Fpga::SetConfiguredAtStart(bool configured)
{
    std::lock_guard<std::mutex> hold(mutex_);
    configured_ = configured;
}

// Read when data is judged, so it does not undo a configuration already reached.
void SimFx3Fpga::SetNeverConfigures(bool never)
{
    std::lock_guard<std::mutex> hold(mutex_);
    neverConfigures_ = never;
}

// Applies from the next judgement on; a stream judged earlier is not compared again.
void SimFx3Fpga::ExpectImage(Bytes image)
{
    std::lock_guard<std::mutex> hold(mutex_);
    expected_ = std::move(image);
}

void SimFx3Fpga::SetCS(uint8_t cs)
{
    std::lock_guard<std::mutex> hold(mutex_);
    cs_ = cs;
}

void SimFx3Fpga::SetInitB(uint8_t initB)
{
    std::lock_guard<std::mutex> hold(mutex_);
    initB_ = initB;
}

void SimFx3Fpga::SetFlashResult(uint8_t result)
{
    std::lock_guard<std::mutex> hold(mutex_);
    flashResult_ = result;
}

void SimFx3Fpga::SetSwapped(uint8_t swapped)
{
    std::lock_guard<std::mutex> hold(mutex_);
    swapped_ = swapped;
}

void SimFx3Fpga::SetReportedCount(int32_t count)
{
    std::lock_guard<std::mutex> hold(mutex_);
    reportedCount_ = count;
}

// Gives the last judgement without making one: after the final chunk it stays false until a status
// read.
bool SimFx3Fpga::IsConfigured() const
{
    std::lock_guard<std::mutex> hold(mutex_);
    return configured_;
}

SimFx3Fpga::Bytes SimFx3Fpga::Wire() const
{
    std::lock_guard<std::mutex> hold(mutex_);
    return wire_;
}

int64_t SimFx3Fpga::Count() const
{
    std::lock_guard<std::mutex> hold(mutex_);
    return static_cast<int64_t>(wire_.size());
}

std::vector<int> SimFx3Fpga::Chunks() const
{
    std::lock_guard<std::mutex> hold(mutex_);
    return chunks_;
}

int SimFx3Fpga::Resets() const
{
    std::lock_guard<std::mutex> hold(mutex_);
    return resets_;
}

}   // namespace VexaSim
