#pragma once

#include "VexaExport.h"

namespace VexaCore {

// Where a buffer's block can be opened by another process: the name of its shared-memory
// mapping. Part of its buffer and never deleted through this view, so the destructor is
// protected and not virtual.
class VEXA_API IImageBufferFileInfo
{
public:
    virtual bool HasFileInfo() const = 0;
    // Valid as long as the buffer; "" when there is no mapping.
    virtual const char* FileName() const = 0;

protected:
    ~IImageBufferFileInfo() = default;
};

}   // namespace VexaCore
