#pragma once

#include <cstdint>

#include "VexaExport.h"

namespace VexaCore {

// One camera-specific option: a value named by its 16-bit id and exchanged with the host as a
// small little-endian byte block. Results: 0 done, 1 a block too short (or a null block that
// should hold bytes), 7 the camera's request failed. outLength is the number of bytes written
// when the result is 0, otherwise 0.
//
// An option set owns its options and deletes them as their concrete types (or through this
// interface); everyone else borrows them.
class VEXA_API ICameraSpecificOption
{
public:
    virtual ~ICameraSpecificOption() = default;

    virtual uint16_t GetID() const = 0;
    virtual int SetDataFrom(const uint8_t* data, int length) = 0;
    virtual int GetDataFrom(uint8_t* out, int length, int& outLength) = 0;
};

}   // namespace VexaCore
