#pragma once

#include "VexaExport.h"

namespace VexaCore {

class IImageBufferFileInfo;

// The pixels of one image as the host reads them: a block of memory of which NmrBytes bytes
// from StartIndex on are in use. Pixels are unsigned 16-bit little-endian values, row after row,
// of the width and height in the image's IImageInfo. The producer owns the buffer; a published
// buffer stays intact through the next exposure and is overwritten by the one after.
class VEXA_API IImageBuffer
{
public:
    virtual ~IImageBuffer() = default;
    virtual int NmrBytes() const = 0;
    // The first byte in use (null when there is no block).
    virtual const unsigned char* Bytes() const = 0;
    // The same address as 16-bit pixels.
    virtual const unsigned short* Pixels() const = 0;
    // Byte offset of the first byte in use within the block.
    virtual int StartIndex() const = 0;
    virtual const IImageBufferFileInfo* Info() const = 0;
};

}   // namespace VexaCore
