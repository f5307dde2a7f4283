#pragma once

#include "VexaExport.h"

namespace VexaCore {

// A forward byte stream over a file or a memory block, so that loaders read their input the
// same way wherever it comes from. Readers are owned by whoever made them and are never deleted
// through this interface.
class VEXA_API IVexaStreamReader
{
public:
    // Back to the first byte.
    virtual void Reset() = 0;
    virtual void SetPosition(int position) = 0;
    // The next byte; 0 when none is left (callers test the end or count before reading).
    virtual unsigned char ReadByte() = 0;
    // Read up to count bytes into buffer + offset (respectively buffer) and return the number
    // actually read.
    virtual int ReadBytes(unsigned char* buffer, int offset, int count) = 0;
    virtual int ReadBytes(unsigned char* buffer, int count) = 0;

protected:
    ~IVexaStreamReader() = default;
};

} // namespace VexaCore
