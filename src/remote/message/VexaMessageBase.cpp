/*
 * Assembles a message's payload in a buffer that grows on demand. Set writes the ids and fixes a
 * starting length, then each appender claims its bytes through Claim, which moves the shared write
 * index by way of IncreaseIndex and returns the place to write. Integers go out through
 * LittleEndian, so the layout does not depend on the host's byte order. Complete has to come last,
 * because the header's byte count does not follow later appends.
 */
#include "remote/message/VexaMessageBase.h"

#include <algorithm>
#include <climits>
#include <cstdint>
#include <cstring>
#include <stdexcept>

#include "remote/message/LittleEndian.h"

namespace VexaCore {

void VexaMessageBase::Set(int classId, int methodId, int reserve)
{
    header_.Set(classId, methodId);
    if (reserve < 0)
        reserve = 0;
    if (reserve > length_) {
        // reserve zero bytes: the old bytes do not survive a larger reserve.
        if (reserve > capacity_) {
            data_.reset(new char[static_cast<size_t>(reserve)]);
            capacity_ = reserve;
        }
        std::memset(data_.get(), 0, static_cast<size_t>(reserve));
    }
    length_ = reserve;
}

void VexaMessageBase::IncreaseIndex(int n)
{
    if (n <= 0)
        return;
    // Testing by subtraction keeps the check itself from overflowing, which index_ + n could do.
    if (n > INT_MAX - index_)
        throw std::length_error("message payload larger than a frame can carry");
    const int end = index_ + n;
    if (end > length_) {
        if (end > capacity_) {
            // Geometric growth, so that a payload built item by item costs linear time; the
            // capacity is never seen: the payload length stays exactly the bytes written.
            const int doubled = capacity_ > INT_MAX / 2 ? INT_MAX : 2 * capacity_;
            // With 64 bytes written and a capacity of 64, 10 more give end 74 and doubled 128, so
            // the capacity becomes 128 while the length becomes 74.
            const int capacity = std::max({end, doubled, MinimumCapacity});
            std::unique_ptr<char[]> grown(new char[static_cast<size_t>(capacity)]);
            if (length_ > 0)
                std::memcpy(grown.get(), data_.get(), static_cast<size_t>(length_));
            data_ = std::move(grown);
            capacity_ = capacity;
        }
        // The bytes between the old length and the new end read as zero until written.
        std::memset(data_.get() + length_, 0, static_cast<size_t>(end - length_));
        length_ = end;
    }
    index_ = end;
}

char* VexaMessageBase::Claim(int k)
{
    // The offset is taken before the index moves, and the pointer is formed after it, because
    // IncreaseIndex may replace the buffer. The returned pointer holds only until the next growth.
    const int position = index_;
    IncreaseIndex(k);
    return data_.get() + position;
}

void VexaMessageBase::AddInt(int value)
{
    LittleEndian::WriteInt32(Claim(4), value);
}

void VexaMessageBase::AddHandle(void* handle)
{
    // On a 64-bit build the upper half is dropped: 0x1122334455667788 is written as the bytes 88
    // 77 66 55.
    const auto value = static_cast<uint64_t>(reinterpret_cast<uintptr_t>(handle));
    LittleEndian::WriteUInt32(Claim(4), static_cast<uint32_t>(value & 0xFFFFFFFFu));
}

void VexaMessageBase::AddBool(bool value)
{
    *Claim(1) = value ? 1 : 0;
}

void VexaMessageBase::AddUShort(unsigned short value)
{
    LittleEndian::WriteUInt16(Claim(2), value);
}

void VexaMessageBase::AddFloat(float value)
{
    static_assert(sizeof(float) == 4);
    uint32_t bits = 0;
    // Copying the bit pattern avoids a numeric conversion: 1.0f becomes 0x3F800000, written as 00
    // 00 80 3F.
    std::memcpy(&bits, &value, sizeof bits);
    LittleEndian::WriteUInt32(Claim(4), bits);
}

void VexaMessageBase::AddText(const char* text)
{
    const size_t length = text == nullptr ? 0 : std::strlen(text);
    if (length > static_cast<size_t>(INT_MAX))
        throw std::length_error("text larger than a frame can carry");
    AddBytes(static_cast<int>(length), text);
}

void VexaMessageBase::AddBytes(int count, const char* bytes)
{
    if (count < 0)
        count = 0;
    AddInt(count);
    if (count == 0)
        return;
    char* out = Claim(count);
    if (bytes != nullptr)
        std::memcpy(out, bytes, static_cast<size_t>(count));
}

void VexaMessageBase::AddVector(const std::vector<char>* bytes)
{
    const size_t count = bytes == nullptr ? 0 : bytes->size();
    if (count > static_cast<size_t>(INT_MAX))
        throw std::length_error("vector larger than a frame can carry");
    LittleEndian::WriteUInt64(Claim(8), count);
    if (count == 0)
        return;
    std::memcpy(Claim(static_cast<int>(count)), bytes->data(), count);
}

void VexaMessageBase::Complete()
{
    // Items appended after this call are not counted in the header until Complete runs again.
    header_.SetNmrBytes(length_);
}

void VexaMessageBase::Copy(const IVexaMessage* source)
{
    if (source == nullptr || source == this || source->GetHeader() == nullptr)
        return;
    const IVexaMessageHeader* header = source->GetHeader();
    // The header's count decides how much is copied, so a source that was filled but not completed
    // passes on its ids and no bytes.
    const int nmrBytes = header->GetNmrBytes() < 0 ? 0 : header->GetNmrBytes();
    Set(header->GetClassID(), header->GetMethodID(), nmrBytes);

    int available = source->GetData() == nullptr ? 0 : source->GetDataLength();
    if (available < 0)
        available = 0;
    // A source with NmrBytes 10 and 6 bytes of data yields those 6 and 4 zeros; with NmrBytes 4
    // only the first 4 are taken.
    if (available > nmrBytes)
        available = nmrBytes;
    if (available > 0)
        std::memcpy(data_.get(), source->GetData(), static_cast<size_t>(available));
    // A kept buffer may hold older bytes; what the source could not supply reads as zero.
    if (nmrBytes > available)
        std::memset(data_.get() + available, 0, static_cast<size_t>(nmrBytes - available));
}

void VexaMessageBase::Shutdown()
{
    // Both ids survive, so the message can be filled and completed again under the same ids.
    data_.reset();
    capacity_ = 0;
    length_ = 0;
    index_ = 0;
    header_.SetNmrBytes(0);
}

}   // namespace VexaCore
