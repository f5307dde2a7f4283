#pragma once

#include <cstdint>

#include "VexaExport.h"

namespace VexaCore {

// Reads bit fields, least significant bit first, from a byte array it borrows (the caller keeps
// the array alive while the decoder reads). Stream bit i is bit (i mod 8) of byte i / 8.
// Copying a decoder copies its position, so a copy reads on from the same place.
class VEXA_API BitDecoder
{
public:
    // A null array or a negative length gives a decoder with nothing to read.
    BitDecoder(const unsigned char* data, int length);

    // The next n bits; the first bit read becomes bit 0 of the result. Reading stops at the end
    // of the data, so fewer bits may be read (0 at the end). n <= 0 reads nothing and answers 0;
    // n > 32 reads 32 bits, all a 32-bit result can hold.
    uint32_t ReadValue(int n);

    // Packs bytes into one word, first byte lowest.
    static uint32_t Create(unsigned char b0, unsigned char b1);
    static uint32_t Create(unsigned char b0, unsigned char b1, unsigned char b2);
    static uint32_t Create(unsigned char b0, unsigned char b1, unsigned char b2, unsigned char b3);

    // For bits 1-8: the lowest bits of *word, which is then shifted right by bits. Any other
    // bits (or a null word) answers 0 and leaves the word.
    static unsigned long GetValue(unsigned long* word, int bits);

private:
    const unsigned char* data_;
    int length_;
    // Kept in 64 bits so that a block of more than 256 MiB cannot overflow the bit count.
    int64_t bitPosition_ = 0;
    int64_t bitLength_;
};

} // namespace VexaCore
