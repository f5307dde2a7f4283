#pragma once

#include "VexaExport.h"
#include "exposure/buffers/IImageBufferFileInfo.h"

namespace VexaCore {

// The file information of an image buffer: whether the buffer kind has a name at all (both
// kinds say true) and the name of its shared-memory block, empty until one is made or opened.
// A value held inside its buffer.
class VEXA_API ImageBufferFileInfo : public IImageBufferFileInfo
{
public:
    static constexpr int NameSize = 500;

    explicit ImageBufferFileInfo(bool hasFileInfo) : hasFileInfo_(hasFileInfo) {}

    bool HasFileInfo() const override { return hasFileInfo_; }
    const char* FileName() const override { return name_; }

    // Keeps at most NameSize - 1 characters; null stores "".
    void SetFileName(const char* name);

private:
    bool hasFileInfo_;
    char name_[NameSize] = {};
};

}   // namespace VexaCore
