#pragma once

#include <cstdint>

#include "camera/controls/ControlResult.h"

namespace VexaCore {

// The block rules shared by the option kinds: a block must hold the kind's bytes (a null block
// holds none, whatever its length says), words are little-endian, and the out-length tells the
// bytes written only when the result is 0.
namespace OptionBlocks {

inline bool Holds(const uint8_t* block, int length, int needed)
{
    return block != nullptr && length >= needed;
}

inline uint16_t Word(const uint8_t* at)
{
    return static_cast<uint16_t>(at[0] | at[1] << 8);
}

inline void PutWord(uint8_t* at, uint16_t word)
{
    at[0] = static_cast<uint8_t>(word & 0xFF);
    at[1] = static_cast<uint8_t>(word >> 8);
}

// Sets the out-length for a result and answers the result.
inline int Answer(int result, int written, int& outLength)
{
    outLength = result == ControlResult::Success ? written : 0;
    return result;
}

}   // namespace OptionBlocks

}   // namespace VexaCore
