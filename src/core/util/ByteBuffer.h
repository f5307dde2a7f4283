#pragma once

#include "VexaExport.h"

namespace VexaCore {

// A fixed-capacity byte block with a read/write position. A buffer made with a capacity owns
// its zero-filled block and frees it on destruction; a buffer made over given data borrows it
// (the caller keeps it alive and frees it). Movable but not copyable: a copy of an owning buffer
// would free the block twice.
class VEXA_API ByteBuffer
{
public:
    // Capacity 0.
    ByteBuffer() = default;
    // Allocates capacity zero bytes, owned; capacity <= 0 gives an empty buffer.
    explicit ByteBuffer(int capacity);
    // Borrows capacity bytes at data; null data or a negative capacity gives an empty buffer.
    ByteBuffer(unsigned char* data, int capacity);
    ~ByteBuffer();

    ByteBuffer(const ByteBuffer&) = delete;
    ByteBuffer& operator=(const ByteBuffer&) = delete;
    // The moved-from buffer is left empty.
    ByteBuffer(ByteBuffer&& other) noexcept;
    ByteBuffer& operator=(ByteBuffer&& other) noexcept;

    // Position 0.
    void Reset() { position_ = 0; }
    int Capacity() const { return capacity_; }
    int NmrBytes() const { return capacity_; }
    int Position() const { return position_; }
    unsigned char* RawArray() { return data_; }
    const unsigned char* RawArray() const { return data_; }

    // The byte at the position, which then advances; 0 once the position reached the capacity.
    unsigned char GetByte();
    // Fills out[start .. start + count - 1] with the next count bytes and answers true; answers
    // false, touching nothing, when start + count + position exceeds the capacity (start is
    // counted too, which is stricter than needed but what callers have always been held to) or
    // when start or count is negative.
    bool Get(unsigned char* out, int start, int count);
    // Copies in[start .. start + count - 1] to the position, which advances; the same test.
    bool Set(const unsigned char* in, int start, int count);
    // Writes one byte at the position, which advances; at the capacity nothing is written.
    void Put(unsigned char value);

    // A new buffer, owned by the caller, holding a copy of the bytes first .. last (inclusive),
    // position 0. A range that is reversed or outside the capacity gives a new empty buffer.
    ByteBuffer* Slice(int first, int last) const;

private:
    bool Fits(int start, int count) const;
    void Release();

    int capacity_ = 0;
    unsigned char* data_ = nullptr;
    int position_ = 0;
    bool owned_ = false;
};

} // namespace VexaCore
