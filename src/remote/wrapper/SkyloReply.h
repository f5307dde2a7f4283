#pragma once

#include <cstdint>
#include <memory>

#include "remote/message/IVexaMessage.h"

namespace VexaCore {

// One reply of the remote service as an operation reads it: fixed positions of the payload,
// each read bounded by GetDataLength() (a kept reply's header says NmrBytes 0). The reads
// decode into the caller's locals and chain; the first read that does not lie within the
// payload, or whose counted item does not fit its buffer, fails the reply, and later reads do
// nothing. The operation commits its outputs only when Ok() holds at the end, and answers its
// no-reply values otherwise, so a short or oversized reply is never half taken.
//
// Owns the reply message (null: no reply came, and Ok() is false from the start).
class SkyloReply
{
public:
    explicit SkyloReply(IVexaMessage* reply);
    SkyloReply(SkyloReply&&) = default;
    SkyloReply& operator=(SkyloReply&&) = default;

    bool Ok() const { return ok_; }

    // The 4 bytes at offset as a little-endian int32.
    SkyloReply& Int(int offset, int32_t& value);
    // The 4 bytes at offset as a single-precision float.
    SkyloReply& Float(int offset, float& value);
    // The byte at offset; non-zero is true.
    SkyloReply& Byte(int offset, bool& value);
    // The 8 bytes at offset as a little-endian 64-bit value.
    SkyloReply& UInt64(int offset, uint64_t& value);
    // count bytes at offset, as they stand.
    SkyloReply& Copy(int offset, void* out, int count);
    // A text item at offset (count, then the characters) with its terminator into buffer of
    // capacity bytes. Needs count + 1 <= capacity; a null buffer has no capacity. The buffer
    // gets "" when the item does not fit (and capacity allows).
    SkyloReply& Text(int offset, char* buffer, int capacity);
    // A bytes item at offset (count, then the bytes) into buffer of capacity bytes; *count
    // receives the count. Needs count <= capacity; the buffer is untouched otherwise.
    SkyloReply& Bytes(int offset, unsigned char* buffer, int capacity, int& count);
    // The payload holds at least count bytes from offset (64-bit, so counts from the peer
    // cannot overflow).
    SkyloReply& Holds(int64_t offset, int64_t count);

private:
    // The one bounds check: count bytes at offset lie within the payload; fails the reply
    // otherwise. Answers where they start.
    const char* Span(int64_t offset, int64_t count);

    std::unique_ptr<IVexaMessage> message_;
    bool ok_;
};

}   // namespace VexaCore
