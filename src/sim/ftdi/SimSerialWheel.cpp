/*
 * Collects the bytes written to the wheel into 4-byte frames and turns each whole frame into at
 * most one queued answer. OnBytes takes the lock and passes frames to FrameLocked, which checks
 * line and marks before acting; AnswerLocked builds the reply and applies the pending faults.
 * Movement has no clock: the position advances only as position requests come in, so a caller must
 * poll to see a turn finish.
 */
#include "sim/ftdi/SimSerialWheel.h"

namespace VexaSim {

namespace {

constexpr unsigned char kMark = '#';

// Uses up one pending fault; a count of zero or less means the fault is off and stays unchanged.
bool Take(int& counter)
{
    if (counter <= 0)
        return false;
    --counter;
    return true;
}

} // namespace

SimSerialWheel::SimSerialWheel(std::string serial, int positions, std::string description)
    : SimFtdiDevice(std::move(description), std::move(serial)), positions_(positions)
{
}

std::vector<SimSerialReply> SimSerialWheel::OnBytes(const unsigned char* data, int n,
                                                    const SimSerialLine& line,
                                                    std::vector<std::string>* violations)
{
    Keep(data, n);
    std::lock_guard<std::mutex> lock(mutex_);
    std::vector<SimSerialReply> replies;
    for (int i = 0; i < n; ++i) {
        partial_.push_back(data[i]);
        // partial_ outlives the call, so a frame may be split over writes: 6 bytes give one frame
        // and leave 2 waiting. Grouping goes by count alone, so a stray byte shifts the frames
        // after it until ResetInput.
        if (partial_.size() < 4)
            continue;
        std::vector<SimSerialReply> answer = FrameLocked(partial_.data(), line, violations);
        replies.insert(replies.end(), answer.begin(), answer.end());
        partial_.clear();
    }
    return replies;
}

void SimSerialWheel::ResetInput()
{
    std::lock_guard<std::mutex> lock(mutex_);
    partial_.clear();
}

std::vector<SimSerialReply> SimSerialWheel::FrameLocked(const unsigned char* frame,
                                                        const SimSerialLine& line,
                                                        std::vector<std::string>* violations)
{
    // Counted before the checks, so Frames() includes rejected frames.
    ++frames_;
    if (!line.IsWheelLine()) {
        violations->push_back("serial wheel: a frame at " + std::to_string(line.baud) + " baud, " +
                              std::to_string(line.wordLength) + " bits, stop " +
                              std::to_string(line.stopBits) + ", parity " +
                              std::to_string(line.parity));
        return {};
    }
    if (frame[0] != kMark || frame[3] != kMark) {
        violations->push_back("serial wheel: a frame without its '#' marks");
        return {};
    }
    if (frame[1] == 0x04 && frame[2] == 0x00)
        return AnswerLocked(static_cast<unsigned char>(positions_));
    if (frame[1] == 0x02 && frame[2] == 0x00) {
        // From position 3 of 5 with target 1, three requests answer 5, 1 and 2. The positions_
        // test keeps the modulo from dividing by zero.
        if (position_ != target_ && positions_ > 0)
            position_ = (position_ + 1) % positions_;
        return AnswerLocked(static_cast<unsigned char>(position_ + 1));
    }
    if (frame[1] == 0x01) {
        // The frame's target is one-based; a byte of 0 becomes -1 and is ignored, leaving any turn
        // under way.
        int target = frame[2] - 1;
        if (target < 0 || target >= positions_)
            ignored_.push_back(target);
        else
            target_ = target;
        return {};
    }
    violations->push_back("serial wheel: a frame it does not know (command " +
                          std::to_string(frame[1]) + ")");
    return {};
}

std::vector<SimSerialReply> SimSerialWheel::AnswerLocked(unsigned char value)
{
    // Tested first, so a dropped answer uses up no short or late fault; those two can both hit the
    // same answer.
    if (Take(noReply_))
        return {};
    SimSerialReply reply;
    reply.bytes = {0xA5, value, 0x5A};
    if (Take(shortReply_))
        reply.bytes.resize(2);
    reply.late = Take(lateReply_);
    return {reply};
}

int SimSerialWheel::Position() const
{
    std::lock_guard<std::mutex> lock(mutex_);
    return position_;
}

int SimSerialWheel::Target() const
{
    std::lock_guard<std::mutex> lock(mutex_);
    return target_;
}

void SimSerialWheel::SetPosition(int position)
{
    std::lock_guard<std::mutex> lock(mutex_);
    // Setting both leaves the wheel at rest.
    position_ = position;
    target_ = position;
}

std::vector<int> SimSerialWheel::IgnoredTargets() const
{
    std::lock_guard<std::mutex> lock(mutex_);
    return ignored_;
}

int SimSerialWheel::Frames() const
{
    std::lock_guard<std::mutex> lock(mutex_);
    return frames_;
}

void SimSerialWheel::SetNoReplyFor(int k)
{
    std::lock_guard<std::mutex> lock(mutex_);
    noReply_ = k;
}

void SimSerialWheel::SetShortReplyFor(int k)
{
    std::lock_guard<std::mutex> lock(mutex_);
    shortReply_ = k;
}

void SimSerialWheel::SetLateReplyFor(int k)
{
    std::lock_guard<std::mutex> lock(mutex_);
    lateReply_ = k;
}

} // namespace VexaSim
