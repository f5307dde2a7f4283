#pragma once

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

namespace VexaSim {

// The simulated camera service's own encoder of reply payloads and reader of request payloads
// (little-endian int32, single floats, bytes, count-led texts), written apart from the
// system's message classes.
class SimPayloadWriter
{
public:
    SimPayloadWriter& Int(int32_t value)
    {
        const uint32_t bits = static_cast<uint32_t>(value);
        for (int shift = 0; shift < 32; shift += 8)
            bytes_.push_back(static_cast<uint8_t>(bits >> shift));
        return *this;
    }
    SimPayloadWriter& UInt64(uint64_t value)
    {
        for (int shift = 0; shift < 64; shift += 8)
            bytes_.push_back(static_cast<uint8_t>(value >> shift));
        return *this;
    }
    SimPayloadWriter& Byte(bool value)
    {
        bytes_.push_back(value ? 1 : 0);
        return *this;
    }
    SimPayloadWriter& Float(float value)
    {
        uint32_t bits = 0;
        std::memcpy(&bits, &value, sizeof bits);
        return Int(static_cast<int32_t>(bits));
    }
    // A count, then the characters.
    SimPayloadWriter& Text(const std::string& text)
    {
        Int(static_cast<int32_t>(text.size()));
        bytes_.insert(bytes_.end(), text.begin(), text.end());
        return *this;
    }
    // A count, then the bytes.
    SimPayloadWriter& Bytes(const std::vector<uint8_t>& bytes)
    {
        Int(static_cast<int32_t>(bytes.size()));
        bytes_.insert(bytes_.end(), bytes.begin(), bytes.end());
        return *this;
    }
    // count zero bytes.
    SimPayloadWriter& Zeros(size_t count)
    {
        bytes_.insert(bytes_.end(), count, 0);
        return *this;
    }
    std::vector<uint8_t> Take() { return std::move(bytes_); }

private:
    std::vector<uint8_t> bytes_;
};

// Reads a request payload front to back; reads past the end answer 0.
class SimPayloadReader
{
public:
    explicit SimPayloadReader(const std::vector<uint8_t>& bytes, size_t at = 0)
        : bytes_(bytes), at_(at)
    {}

    int32_t Int()
    {
        uint32_t value = 0;
        for (int i = 0; i < 4; ++i)
            value |= static_cast<uint32_t>(Next()) << (8 * i);
        return static_cast<int32_t>(value);
    }
    uint32_t UInt() { return static_cast<uint32_t>(Int()); }
    uint16_t UShort()
    {
        const uint16_t low = Next();
        return static_cast<uint16_t>(low | Next() << 8);
    }
    bool Byte() { return Next() != 0; }
    float Float()
    {
        const uint32_t bits = UInt();
        float value = 0;
        std::memcpy(&value, &bits, sizeof value);
        return value;
    }
    // count bytes.
    std::vector<uint8_t> Bytes(size_t count)
    {
        std::vector<uint8_t> out;
        for (size_t i = 0; i < count && at_ < bytes_.size(); ++i)
            out.push_back(bytes_[at_++]);
        return out;
    }

private:
    uint8_t Next() { return at_ < bytes_.size() ? bytes_[at_++] : 0; }

    const std::vector<uint8_t>& bytes_;
    size_t at_;
};

}   // namespace VexaSim
