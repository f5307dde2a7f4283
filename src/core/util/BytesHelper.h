#pragma once

#include <cstdint>

#include "VexaExport.h"

namespace VexaCore {

// Integers in byte arrays. 16-bit values are read and written in either order (bigEndian puts
// the high byte first) and are never sign-extended: both getters answer 0-65535. 32-bit values
// are always little-endian. Positions are byte offsets; the forms taking int* advance the
// position past the value, and the setters return the position after it. No length is passed,
// so the bytes touched must lie inside the array: that is the caller's part.
class VEXA_API BytesHelper
{
public:
    static int GetInt16(const unsigned char* data, int pos, bool bigEndian);
    static unsigned short GetUInt16(const unsigned char* data, int pos, bool bigEndian);
    static int GetInt16(const unsigned char* data, int* pos, bool bigEndian);
    static unsigned short GetUInt16(const unsigned char* data, int* pos, bool bigEndian);

    // Write the low 16 bits of value; return pos + 2.
    static int SetInt16(unsigned char* buf, int pos, int value, bool bigEndian);
    static int SetUInt16(unsigned char* buf, int pos, unsigned short value, bool bigEndian);

    static int32_t GetInt32(const unsigned char* data, int pos);
    static uint32_t GetUInt32(const unsigned char* data, int pos);
    static int32_t GetInt32(const unsigned char* data, int* pos);
    static uint32_t GetUInt32(const unsigned char* data, int* pos);

    // Return pos + 4.
    static int SetInt32(unsigned char* buf, int pos, int32_t value);
    static int SetUInt32(unsigned char* buf, int pos, uint32_t value);
};

} // namespace VexaCore
