/*
 * Copies bytes into and out of one block, which the buffer either owns or borrows. Reads and
 * writes share a single position, so after filling a buffer the caller has to call Reset before
 * reading the same bytes back. Bulk transfers pass through Fits first and move the position only
 * on success.
 */
#include "core/util/ByteBuffer.h"

#include <cstdint>
#include <cstring>
#include <utility>

namespace VexaCore {

ByteBuffer::ByteBuffer(int capacity)
{
    if (capacity <= 0)
        return;
    data_ = new unsigned char[static_cast<size_t>(capacity)]();
    capacity_ = capacity;
    owned_ = true;
}

ByteBuffer::ByteBuffer(unsigned char* data, int capacity)
{
    if (data == nullptr || capacity < 0)
        return;
    data_ = data;
    capacity_ = capacity;
}

ByteBuffer::~ByteBuffer()
{
    Release();
}

// The member initialisers have already made this an empty, unowned buffer, so the Release inside
// the assignment finds nothing to free.
ByteBuffer::ByteBuffer(ByteBuffer&& other) noexcept
{
    *this = std::move(other);
}

ByteBuffer& ByteBuffer::operator=(ByteBuffer&& other) noexcept
{
    if (this != &other) {
        Release();
        capacity_ = std::exchange(other.capacity_, 0);
        data_ = std::exchange(other.data_, nullptr);
        position_ = std::exchange(other.position_, 0);
        owned_ = std::exchange(other.owned_, false);
    }
    return *this;
}

// Capacity and position keep their old values here; the move assignment overwrites both straight
// afterwards.
void ByteBuffer::Release()
{
    if (owned_)
        delete[] data_;
    data_ = nullptr;
    owned_ = false;
}

unsigned char ByteBuffer::GetByte()
{
    if (position_ >= capacity_)
        return 0;
    return data_[position_++];
}

// With capacity 10 and position 4, start 2 and count 4 pass (2 + 4 + 4 = 10), while count 5 is
// refused.
bool ByteBuffer::Fits(int start, int count) const
{
    // In 64 bits: the sum of three ints may not fit in one.
    return start >= 0 && count >= 0 &&
           static_cast<int64_t>(start) + count + position_ <= static_cast<int64_t>(capacity_);
}

bool ByteBuffer::Get(unsigned char* out, int start, int count)
{
    if (!Fits(start, count) || (out == nullptr && count > 0))
        return false;
    // A zero count may come with null pointers, which memcpy must not be given.
    if (count > 0)
        std::memcpy(out + start, data_ + position_, static_cast<size_t>(count));
    position_ += count;
    return true;
}

bool ByteBuffer::Set(const unsigned char* in, int start, int count)
{
    if (!Fits(start, count) || (in == nullptr && count > 0))
        return false;
    if (count > 0)
        std::memcpy(data_ + position_, in + start, static_cast<size_t>(count));
    position_ += count;
    return true;
}

void ByteBuffer::Put(unsigned char value)
{
    if (position_ >= capacity_)
        return;
    data_[position_++] = value;
}

ByteBuffer* ByteBuffer::Slice(int first, int last) const
{
    // With a capacity of 0 every range ends here, so the copy below always has a block to read.
    if (first < 0 || first > last || last >= capacity_)
        return new ByteBuffer();
    auto* slice = new ByteBuffer(last - first + 1);
    std::memcpy(slice->data_, data_ + first, static_cast<size_t>(last - first + 1));
    return slice;
}

} // namespace VexaCore
