/*
 * Hands out bit fields of any width up to 32 from a byte array, keeping a single bit position that
 * moves on with each read. The static functions work on values passed in and leave that position
 * alone.
 */
#include "core/util/BitDecoder.h"

namespace VexaCore {

BitDecoder::BitDecoder(const unsigned char* data, int length)
    : data_(data == nullptr || length < 0 ? nullptr : data),
      length_(data_ == nullptr ? 0 : length),
      bitLength_(static_cast<int64_t>(length_) * 8)
{
}

uint32_t BitDecoder::ReadValue(int n)
{
    if (n <= 0)
        return 0;
    if (n > 32)
        n = 32;
    uint32_t value = 0;
    for (int bit = 0; bit < n && bitPosition_ < bitLength_; ++bit, ++bitPosition_) {
        // The upper part of the position picks the byte, its low three bits the bit within it.
        // With a first byte of 0xB4, ReadValue(3) gives 4 and a following ReadValue(5) gives 22.
        uint32_t set = (data_[bitPosition_ >> 3] >> (bitPosition_ & 7)) & 1u;
        value |= set << bit;
    }
    return value;
}

uint32_t BitDecoder::Create(unsigned char b0, unsigned char b1)
{
    return Create(b0, b1, 0, 0);
}

uint32_t BitDecoder::Create(unsigned char b0, unsigned char b1, unsigned char b2)
{
    return Create(b0, b1, b2, 0);
}

uint32_t BitDecoder::Create(unsigned char b0, unsigned char b1, unsigned char b2, unsigned char b3)
{
    return static_cast<uint32_t>(b0) | static_cast<uint32_t>(b1) << 8 | static_cast<uint32_t>(b2) << 16 |
           static_cast<uint32_t>(b3) << 24;
}

unsigned long BitDecoder::GetValue(unsigned long* word, int bits)
{
    // The limit of 8 also keeps both shifts below the width of the word.
    if (word == nullptr || bits < 1 || bits > 8)
        return 0;
    unsigned long value = *word & ((1ul << bits) - 1);
    *word >>= bits;
    return value;
}

} // namespace VexaCore
