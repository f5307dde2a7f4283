#pragma once

#include "VexaExport.h"
#include "exposure/buffers/IImageBuffer.h"

namespace VexaCore {

// The producer's side of an image buffer: making room, filling it from a shared-memory mapping
// or from bytes, and reaching the whole block.
class VEXA_API IImageBufferEditor : public IImageBuffer
{
public:
    // Makes room for bytes bytes in use and answers the block (null when it could not).
    virtual unsigned char* Set(int bytes) = 0;
    // Opens the named mapping of another process (client side of the shared-memory kind).
    virtual void SetFromFile(int mappedSize, int nmrBytes, int startIndex, const char* name) = 0;
    virtual void SetFromBytes(int length, const char* bytes) = 0;
    virtual void SetStartIndex(int startIndex) = 0;
    // The start of the block.
    virtual unsigned char* GetRawBytes() = 0;
};

}   // namespace VexaCore
