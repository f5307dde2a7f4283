#pragma once

#include "VexaExport.h"

namespace VexaCore {

// The geometry of a published image: its width and height in binned pixels, the bins, the
// start in unbinned sensor pixels, and the size of its buffer in the producer's unit (bytes of
// the raw download for the FX2 exposure controls, pixels for the FX3 thread, 0 for the relay
// threads). The producer owns the record; it stays unchanged until the next image is published.
class VEXA_API IImageInfo
{
public:
    virtual ~IImageInfo() = default;
    virtual int GetWidth() const = 0;
    virtual int GetHeight() const = 0;
    virtual int GetXBin() const = 0;
    virtual int GetYBin() const = 0;
    virtual int GetXStart() const = 0;
    virtual int GetYStart() const = 0;
    virtual int GetImageBufferSize() const = 0;
    virtual bool GetHasPrecharge() const = 0;
    virtual bool GetIsOddBin() const = 0;
    // The six values at once; a null out-parameter is skipped.
    virtual void GetValues(int* xStart, int* yStart, int* width, int* height, int* xBin,
                           int* yBin) const = 0;
};

}   // namespace VexaCore
