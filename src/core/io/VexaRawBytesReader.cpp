/*
 * Serves reads from a borrowed block through one position that stays between 0 and the size, so
 * the count of bytes left is never negative.
 */
#include "core/io/VexaRawBytesReader.h"

#include <cstring>

namespace VexaCore {

// size_ is declared before the other two and so is set first; they test the corrected size, not
// the argument.
VexaRawBytesReader::VexaRawBytesReader(const unsigned char* data, int size)
    : size_(data == nullptr || size < 0 ? 0 : size),
      data_(size_ == 0 ? nullptr : data),
      endOfFile_(size_ == 0)
{
}

void VexaRawBytesReader::Reset()
{
    position_ = 0;
    endOfFile_ = size_ == 0;
}

void VexaRawBytesReader::SetPosition(int position)
{
    if (position > size_) {
        position_ = size_;
        endOfFile_ = true;
        return;
    }
    position_ = position < 0 ? 0 : position;
    endOfFile_ = false;
}

unsigned char VexaRawBytesReader::ReadByte()
{
    if (position_ >= size_)
        return 0;
    return data_[position_++];
}

int VexaRawBytesReader::ReadBytes(unsigned char* buffer, int offset, int count)
{
    if (buffer == nullptr || offset < 0 || count < 0)
        return 0;
    int left = size_ - position_;
    // With size 10 and position 7, a count of 5 copies 3 bytes.
    int n = count < left ? count : left;
    if (n > 0)
        std::memcpy(buffer + offset, data_ + position_, static_cast<size_t>(n));
    position_ += n;
    // Recomputed even for a count of 0, so at the end that sets the flag too.
    endOfFile_ = position_ >= size_;
    return n;
}

int VexaRawBytesReader::ReadBytes(unsigned char* buffer, int count)
{
    return ReadBytes(buffer, 0, count);
}

} // namespace VexaCore
