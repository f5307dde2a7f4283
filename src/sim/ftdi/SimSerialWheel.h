#pragma once

#include <string>
#include <vector>

#include "sim/ftdi/SimFtdiDevice.h"

namespace VexaSim {

// The serial filter wheel behind an FTDI chip, speaking its 4-byte frames byte for byte at
// 9600 baud 8N1:
// - '#' 0x04 0x00 '#': the number of positions, answered [0xA5, positions, 0x5A];
// - '#' 0x02 0x00 '#': the position, answered [0xA5, position + 1, 0x5A];
// - '#' 0x01 t+1 '#': turn toward position t, no answer (a target out of range is recorded
//   and ignored).
// Bytes 0 and 2 of an answer are markers the system must never use. Any other frame is a
// violation, and so is a frame while the line is not 9600 8N1 (it gets no answer). A turning
// wheel moves one position (upwards, wrapping) per position request, before it answers.
class SimSerialWheel : public SimFtdiDevice
{
public:
    explicit SimSerialWheel(std::string serial, int positions = 5,
                            std::string description = "Vexa Filter Wheel");

    std::vector<SimSerialReply> OnBytes(const unsigned char* data, int n, const SimSerialLine& line,
                                        std::vector<std::string>* violations) override;
    void ResetInput() override;

    int Position() const;
    int Target() const;
    void SetPosition(int position);
    // Targets of moves out of range, in order.
    std::vector<int> IgnoredTargets() const;
    int Frames() const;

    // Faults, each for the next k answers.
    void SetNoReplyFor(int k);
    void SetShortReplyFor(int k);   // 2 bytes instead of 3
    void SetLateReplyFor(int k);

private:
    std::vector<SimSerialReply> FrameLocked(const unsigned char* frame, const SimSerialLine& line,
                                            std::vector<std::string>* violations);
    std::vector<SimSerialReply> AnswerLocked(unsigned char value);

    int positions_;
    int position_ = 0;
    int target_ = 0;
    int frames_ = 0;
    std::vector<unsigned char> partial_;
    std::vector<int> ignored_;
    int noReply_ = 0;
    int shortReply_ = 0;
    int lateReply_ = 0;
};

} // namespace VexaSim
