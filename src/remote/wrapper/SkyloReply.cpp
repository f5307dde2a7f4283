/*
 * Decodes reply payloads along two paths that share one failure flag. Fixed-size reads ask Span
 * for a checked pointer; counted items go to VexaMessageHelper, which reports failure through a
 * negative position. Once ok_ is false no read sets it back, so a chain needs testing only at its
 * end.
 */
#include "remote/wrapper/SkyloReply.h"

#include <cstring>

#include "remote/message/LittleEndian.h"
#include "remote/message/VexaMessageHelper.h"

namespace VexaCore {

SkyloReply::SkyloReply(IVexaMessage* reply) : message_(reply), ok_(reply != nullptr)
{}

const char* SkyloReply::Span(int64_t offset, int64_t count)
{
    if (!ok_)
        return nullptr;
    const int64_t length = message_->GetDataLength();
    // Subtracting avoids the overflow that offset + count could hit. With length 10, offset 8 and
    // count 4, 4 > 2 fails the reply.
    if (offset < 0 || count < 0 || offset > length || count > length - offset ||
        (count > 0 && message_->GetData() == nullptr)) {
        ok_ = false;
        return nullptr;
    }
    return message_->GetData() + offset;
}

SkyloReply& SkyloReply::Holds(int64_t offset, int64_t count)
{
    Span(offset, count);
    return *this;
}

SkyloReply& SkyloReply::Copy(int offset, void* out, int count)
{
    // A zero count can succeed with a null payload pointer, so ok_, not the pointer, tells
    // success.
    if (const char* at = Span(offset, count); at != nullptr && count > 0)
        std::memcpy(out, at, static_cast<size_t>(count));
    return *this;
}

SkyloReply& SkyloReply::Int(int offset, int32_t& value)
{
    if (const char* at = Span(offset, 4))
        value = LittleEndian::ReadInt32(at);
    return *this;
}

SkyloReply& SkyloReply::Float(int offset, float& value)
{
    // The link carries IEEE-754 singles little-endian, as every host of the system stores them.
    if (const char* at = Span(offset, 4))
        std::memcpy(&value, at, sizeof value);
    return *this;
}

SkyloReply& SkyloReply::Byte(int offset, bool& value)
{
    if (const char* at = Span(offset, 1))
        value = *at != 0;
    return *this;
}

SkyloReply& SkyloReply::UInt64(int offset, uint64_t& value)
{
    // Low word first; the high word is widened before the shift, since shifting 32 bits by 32 is
    // undefined. Words 1 and 2 give 0x200000001.
    if (const char* at = Span(offset, 8))
        value = static_cast<uint64_t>(LittleEndian::ReadUInt32(at)) |
            static_cast<uint64_t>(LittleEndian::ReadUInt32(at + 4)) << 32;
    return *this;
}

SkyloReply& SkyloReply::Text(int offset, char* buffer, int capacity)
{
    // With capacity 0 even an empty text fails, as its terminator needs a byte.
    if (buffer == nullptr || capacity < 0)
        capacity = 0;
    if (!ok_)
        return *this;
    int position = offset;
    VexaMessageHelper::ReadText(message_.get(), &position, buffer, capacity);
    ok_ = position >= 0;
    return *this;
}

SkyloReply& SkyloReply::Bytes(int offset, unsigned char* buffer, int capacity, int& count)
{
    // Unlike Text, an empty item still fits capacity 0.
    if (buffer == nullptr || capacity < 0)
        capacity = 0;
    if (!ok_)
        return *this;
    int position = offset;
    VexaMessageHelper::ReadBytes(message_.get(), buffer, capacity, &count, &position);
    ok_ = position >= 0;
    return *this;
}

}   // namespace VexaCore
