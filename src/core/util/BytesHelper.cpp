/*
 * Converts integers to and from bytes with shifts rather than by casting pointers, so neither the
 * alignment of the position nor the byte order of the machine matters. The signed forms pass
 * through the unsigned ones, which do the real work. The forms taking a position pointer call the
 * plain ones and then advance, so a run of fields can be read by repeating the call.
 */
#include "core/util/BytesHelper.h"

namespace VexaCore {

// Values are built in unsigned arithmetic: shifting a promoted (signed) byte into the sign bit
// would be undefined.

int BytesHelper::GetInt16(const unsigned char* data, int pos, bool bigEndian)
{
    // Widening from unsigned short keeps the result non-negative: the bytes FF FF give 65535, not
    // -1.
    return GetUInt16(data, pos, bigEndian);
}

unsigned short BytesHelper::GetUInt16(const unsigned char* data, int pos, bool bigEndian)
{
    unsigned int first = data[pos];
    unsigned int second = data[pos + 1];
    // For the bytes 12 34 (hex), big-endian gives 0x1234 (4660) and little-endian 0x3412 (13330).
    return static_cast<unsigned short>(bigEndian ? (first << 8) | second : (second << 8) | first);
}

int BytesHelper::GetInt16(const unsigned char* data, int* pos, bool bigEndian)
{
    int value = GetInt16(data, *pos, bigEndian);
    *pos += 2;
    return value;
}

unsigned short BytesHelper::GetUInt16(const unsigned char* data, int* pos, bool bigEndian)
{
    unsigned short value = GetUInt16(data, *pos, bigEndian);
    *pos += 2;
    return value;
}

int BytesHelper::SetInt16(unsigned char* buf, int pos, int value, bool bigEndian)
{
    // A negative value is stored as its low 16 bits: -2 becomes 0xFFFE, which GetInt16 reads back
    // as 65534.
    return SetUInt16(buf, pos, static_cast<unsigned short>(static_cast<unsigned int>(value) & 0xFFFFu),
                     bigEndian);
}

int BytesHelper::SetUInt16(unsigned char* buf, int pos, unsigned short value, bool bigEndian)
{
    auto low = static_cast<unsigned char>(value & 0xFFu);
    auto high = static_cast<unsigned char>(value >> 8);
    buf[pos] = bigEndian ? high : low;
    buf[pos + 1] = bigEndian ? low : high;
    return pos + 2;
}

int32_t BytesHelper::GetInt32(const unsigned char* data, int pos)
{
    // Here the sign does survive, unlike in the 16-bit form: four FF bytes give -1.
    return static_cast<int32_t>(GetUInt32(data, pos));
}

uint32_t BytesHelper::GetUInt32(const unsigned char* data, int pos)
{
    return static_cast<uint32_t>(data[pos]) | static_cast<uint32_t>(data[pos + 1]) << 8 |
           static_cast<uint32_t>(data[pos + 2]) << 16 | static_cast<uint32_t>(data[pos + 3]) << 24;
}

int32_t BytesHelper::GetInt32(const unsigned char* data, int* pos)
{
    int32_t value = GetInt32(data, *pos);
    *pos += 4;
    return value;
}

uint32_t BytesHelper::GetUInt32(const unsigned char* data, int* pos)
{
    uint32_t value = GetUInt32(data, *pos);
    *pos += 4;
    return value;
}

int BytesHelper::SetInt32(unsigned char* buf, int pos, int32_t value)
{
    return SetUInt32(buf, pos, static_cast<uint32_t>(value));
}

int BytesHelper::SetUInt32(unsigned char* buf, int pos, uint32_t value)
{
    // The lowest byte goes first: 0x01020304 is stored as 04 03 02 01.
    for (int i = 0; i < 4; ++i)
        buf[pos + i] = static_cast<unsigned char>(value >> (8 * i));
    return pos + 4;
}

} // namespace VexaCore
