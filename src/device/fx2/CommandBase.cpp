/*
 * Builds command frames in a fixed buffer. Reset lays down the prefix, then the Put helpers append
 * through PutByte, the one place that checks the frame's end while advancing length_.
 */
#include "device/fx2/CommandBase.h"

#include <algorithm>
#include <cstring>

namespace VexaCore {

CommandBase::CommandBase(const unsigned char* prefix, int prefixLength)
{
    if (prefix != nullptr && prefixLength > 0) {
        prefixLength_ = std::min(prefixLength, MaxPrefixLength);
        std::memcpy(prefix_, prefix, static_cast<size_t>(prefixLength_));
    }
    Reset();
}

void CommandBase::Reset()
{
    std::memcpy(frame_, prefix_, static_cast<size_t>(prefixLength_));
    length_ = prefixLength_;
}

void CommandBase::ClearBuffer()
{
    // Only the length drops; old bytes stay in frame_, so readers must go by GetDataLength.
    length_ = 0;
}

bool CommandBase::SetSerialExchange(int address, const unsigned char* exchange)
{
    if (exchange == nullptr)
        return Refuse();
    // No Fits test is needed: at most 6 + 1 + 8 = 15 of the 40 bytes are used.
    Reset();
    PutByte(address);
    for (int i = 0; i < SerialExchangeLength; ++i)
        PutByte(exchange[i]);
    return true;
}

void CommandBase::PutByte(int value)
{
    // A byte beyond the frame is dropped without notice, so check Fits before appending data of
    // variable length.
    if (length_ < FrameSize)
        frame_[length_++] = static_cast<unsigned char>(value & 0xFF);
}

void CommandBase::PutWord(int word)
{
    PutByte(word);
    PutByte(word >> 8);
}

void CommandBase::PutWordSwapped(int word)
{
    PutByte(word >> 8);
    PutByte(word);
}

void CommandBase::PutInt(int value)
{
    // Unsigned bits make the right shifts well defined for negative values; -2 goes out as FE FF
    // FF FF.
    const auto bits = static_cast<unsigned int>(value);
    for (int shift = 0; shift < 32; shift += 8)
        PutByte(static_cast<int>(bits >> shift));
}

void CommandBase::PutRaw(const unsigned char* raw)
{
    // raw[0] holds the count and the data starts at raw[1]: {2, 0x0A, 0x0B} appends 0A 0B.
    for (int i = 1; i <= RawLength(raw); ++i)
        PutByte(raw[i]);
}

bool CommandBase::Refuse()
{
    ClearBuffer();
    return false;
}

} // namespace VexaCore
