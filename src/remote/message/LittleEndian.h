#pragma once

#include <cstdint>

namespace VexaCore::LittleEndian {

// Integers of the remote link are little-endian two's complement on every host; these write
// and read them byte by byte so that neither the host's byte order nor alignment matters.

inline void WriteUInt32(char* out, uint32_t value)
{
    out[0] = static_cast<char>(value & 0xFF);
    out[1] = static_cast<char>((value >> 8) & 0xFF);
    out[2] = static_cast<char>((value >> 16) & 0xFF);
    out[3] = static_cast<char>((value >> 24) & 0xFF);
}

inline void WriteInt32(char* out, int32_t value)
{
    WriteUInt32(out, static_cast<uint32_t>(value));
}

inline void WriteUInt16(char* out, uint16_t value)
{
    out[0] = static_cast<char>(value & 0xFF);
    out[1] = static_cast<char>((value >> 8) & 0xFF);
}

inline void WriteUInt64(char* out, uint64_t value)
{
    WriteUInt32(out, static_cast<uint32_t>(value & 0xFFFFFFFFu));
    WriteUInt32(out + 4, static_cast<uint32_t>(value >> 32));
}

inline uint32_t ReadUInt32(const char* in)
{
    const auto* b = reinterpret_cast<const unsigned char*>(in);
    return static_cast<uint32_t>(b[0]) | (static_cast<uint32_t>(b[1]) << 8) |
        (static_cast<uint32_t>(b[2]) << 16) | (static_cast<uint32_t>(b[3]) << 24);
}

inline int32_t ReadInt32(const char* in)
{
    return static_cast<int32_t>(ReadUInt32(in));
}

}   // namespace VexaCore::LittleEndian
