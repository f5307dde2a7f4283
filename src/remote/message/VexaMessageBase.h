#pragma once

#include <memory>
#include <vector>

#include "VexaExport.h"
#include "remote/message/IVexaMessage.h"
#include "remote/message/VexaMessageFooter.h"
#include "remote/message/VexaMessageHeader.h"

namespace VexaCore {

// A message that owns its payload and builds it item by item (see the appenders). The payload
// buffer belongs to the message and is freed with it; a message is never copied by value, Copy
// copies another message's payload into this one instead.
//
// Payload rules: an item of k bytes is written at the write index, which then advances by k;
// when that passes the payload length, the payload grows to exactly the new length, keeping the
// old bytes, and the bytes between them are zero. So the payload length is the larger of the
// reserve given to Set and the bytes written. The buffer behind it grows geometrically (its
// capacity is never seen), so that building a payload item by item costs linear time. NmrBytes in the header stays 0 until
// Complete copies the payload length into it; a message is sent only after Complete.
class VEXA_API VexaMessageBase : public IVexaMessage
{
public:
    VexaMessageBase() = default;
    ~VexaMessageBase() override = default;
    VexaMessageBase(const VexaMessageBase&) = delete;
    VexaMessageBase& operator=(const VexaMessageBase&) = delete;

    const IVexaMessageHeader* GetHeader() const override { return &header_; }
    int GetDataLength() const override { return length_; }
    const char* GetData() const override { return data_.get(); }
    const IVexaMessageFooter* GetFooter() const override { return &footer_; }

protected:
    // Writes the ids (NmrBytes becomes 0) and sets the payload length to reserve; a reserve
    // above the current length replaces the buffer by reserve zero bytes, a smaller one keeps
    // it. A negative reserve counts as 0. The write index is left where it is.
    void Set(int classId, int methodId, int reserve);

    void AddInt(int value);   // 4 bytes, little-endian
    void AddHandle(void* handle);   // the handle's low 32 bits, little-endian
    void AddBool(bool value);   // 1 byte, 0 or 1
    void AddUShort(unsigned short value);   // 2 bytes, little-endian
    void AddFloat(float value);   // 4 bytes, IEEE-754 single, little-endian
    // 4-byte length n, then the n characters; a null text is written as length 0.
    void AddText(const char* text);
    // 4-byte count n, then n bytes. A negative n counts as 0; null bytes leave n zero bytes.
    void AddBytes(int count, const char* bytes);
    // 8-byte count n, then the n bytes; a null vector is written as count 0.
    void AddVector(const std::vector<char>* bytes);

    // Advances the write index by n (n >= 0), growing the payload as above. Throws
    // std::length_error when the payload would pass what a frame can carry (2^31 - 1 bytes).
    void IncreaseIndex(int n);

    // NmrBytes := payload length.
    void Complete();

    // Takes the source's ids and NmrBytes as the reserve and copies that many payload bytes,
    // never more than the source's GetDataLength() (the rest stays zero). NmrBytes stays 0
    // until Complete.
    void Copy(const IVexaMessage* source);

    // Frees the payload and leaves an empty message: no buffer, length 0, index 0, NmrBytes 0.
    void Shutdown();

private:
    // Makes room for k more bytes at the write index and returns where they go.
    char* Claim(int k);

    VexaMessageHeader header_;
    VexaMessageFooter footer_;
    static constexpr int MinimumCapacity = 64;

    int length_ = 0;
    int index_ = 0;
    int capacity_ = 0;   // bytes in data_; length_ <= capacity_
    std::unique_ptr<char[]> data_;
};

}   // namespace VexaCore
