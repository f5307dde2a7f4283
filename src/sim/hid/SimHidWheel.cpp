/*
 * Plays the wheel as a position that chases a target, with counters that spoil the next few
 * answers. OnOutputReport checks a report, then either stores a new target or moves the wheel on
 * and builds a status answer from the result. The answers use up the fault counters, so a test
 * arms a fault before the request it should spoil. Methods ending in Locked expect mutex_ held by
 * their caller; it is not recursive, so they must not call the public ones that lock it.
 */
#include "sim/hid/SimHidWheel.h"

namespace VexaSim {

namespace {

// The range is half open: a move is checked from byte 6 up to and including byte 64.
bool AllZero(const unsigned char* bytes, int from, int to)
{
    for (int i = from; i < to; ++i)
        if (bytes[i] != 0)
            return false;
    return true;
}

// Spends one use of an armed fault: a counter of 2 answers true, true, then false from there on.
bool Take(int& counter)
{
    if (counter <= 0)
        return false;
    --counter;
    return true;
}

} // namespace

SimHidWheel::SimHidWheel(uint32_t reportSerial, int positions, std::wstring product,
                         std::wstring usbSerial)
    : SimHidDevice(kVendorId, kProductId, 0x0002, std::move(product), std::move(usbSerial)),
      reportSerial_(reportSerial),
      positions_(positions)
{
}

std::vector<SimHidReport> SimHidWheel::OnOutputReport(const unsigned char* report, int n,
                                                      std::vector<std::string>* violations)
{
    Keep(report, n);
    std::lock_guard<std::mutex> lock(mutex_);
    // The size is tested first, so a short report is refused before any byte is read; the fixed
    // indexes below rely on it.
    if (n != kReportSize || report[0] != 0) {
        violations->push_back("HID wheel: an output report of " + std::to_string(n) +
                              " bytes or with a report ID other than 0");
        return {};
    }
    if (report[1] == 0x37 && AllZero(report, 2, kReportSize)) {
        ++statusQueries_;
        MoveLocked();
        // A swallowed answer still counts as a query and still moves the wheel, but leaves the
        // other fault counters unspent.
        if (Take(noReply_))
            return {};
        return {StatusLocked()};
    }
    if (report[1] == 0x80 && AllZero(report, 6, kReportSize)) {
        // Bytes are widened before the shift, as the top one could otherwise reach the sign bit of
        // int. Bytes 0, 1, 0, 0 give 256.
        uint32_t target = static_cast<uint32_t>(report[2]) | static_cast<uint32_t>(report[3]) << 8 |
            static_cast<uint32_t>(report[4]) << 16 | static_cast<uint32_t>(report[5]) << 24;
        // Compared unsigned, so 0xFFFFFFFF is refused instead of passing as -1.
        if (target < static_cast<uint32_t>(positions_)) {
            target_ = static_cast<int>(target);
            return {};
        }
        violations->push_back("HID wheel: a move to " + std::to_string(target) + " outside its " +
                              std::to_string(positions_) + " positions");
        return {};
    }
    violations->push_back("HID wheel: an output report it does not know (command " +
                          std::to_string(report[1]) + ")");
    return {};
}

void SimHidWheel::MoveLocked()
{
    if (stuck_ || position_ == target_ || positions_ <= 0)
        return;
    // With 5 positions, a move from 3 to 1 goes 3, 4, 0, 1.
    position_ = (position_ + 1) % positions_;
}

SimHidReport SimHidWheel::StatusLocked()
{
    SimHidReport reply;
    reply.bytes.assign(kReportSize, 0);
    reply.bytes[1] = Take(wrongEcho_) ? 0x36 : 0x37;
    // Take stands first so that the counter is spent even when the wheel really is turning.
    const bool moving = Take(movingFor_) || position_ != target_;
    reply.bytes[4] = moving ? 1 : 0;
    reply.bytes[5] = static_cast<unsigned char>(position_);
    reply.bytes[6] = static_cast<unsigned char>(positions_);
    const uint32_t serial = Take(serialZero_) ? 0 : reportSerial_;
    // Serial 0x12345678 becomes 78 56 34 12 at bytes 26 to 29.
    for (int i = 0; i < 4; ++i)
        reply.bytes[26 + i] = static_cast<unsigned char>(serial >> (8 * i));
    if (Take(shortReply_))
        reply.bytes.resize(kReportSize - 1);
    reply.late = Take(lateReply_);
    return reply;
}

void SimHidWheel::Step()
{
    std::lock_guard<std::mutex> lock(mutex_);
    MoveLocked();
}

int SimHidWheel::Position() const
{
    std::lock_guard<std::mutex> lock(mutex_);
    return position_;
}

int SimHidWheel::Target() const
{
    std::lock_guard<std::mutex> lock(mutex_);
    return target_;
}

bool SimHidWheel::IsMoving() const
{
    std::lock_guard<std::mutex> lock(mutex_);
    return position_ != target_;
}

int SimHidWheel::StatusQueries() const
{
    std::lock_guard<std::mutex> lock(mutex_);
    return statusQueries_;
}

void SimHidWheel::SetPosition(int position)
{
    std::lock_guard<std::mutex> lock(mutex_);
    position_ = position;
    // Setting the target too leaves the wheel standing instead of turning back to its old target.
    target_ = position;
}

void SimHidWheel::SetSerialZeroFor(int k)
{
    std::lock_guard<std::mutex> lock(mutex_);
    serialZero_ = k;
}

void SimHidWheel::SetMovingFor(int k)
{
    std::lock_guard<std::mutex> lock(mutex_);
    movingFor_ = k;
}

void SimHidWheel::SetStuck(bool stuck)
{
    std::lock_guard<std::mutex> lock(mutex_);
    stuck_ = stuck;
}

void SimHidWheel::SetWrongEchoFor(int k)
{
    std::lock_guard<std::mutex> lock(mutex_);
    wrongEcho_ = k;
}

void SimHidWheel::SetNoReplyFor(int k)
{
    std::lock_guard<std::mutex> lock(mutex_);
    noReply_ = k;
}

void SimHidWheel::SetLateReplyFor(int k)
{
    std::lock_guard<std::mutex> lock(mutex_);
    lateReply_ = k;
}

void SimHidWheel::SetShortReplyFor(int k)
{
    std::lock_guard<std::mutex> lock(mutex_);
    shortReply_ = k;
}

} // namespace VexaSim
