#pragma once

#include <memory>

#include "VexaExport.h"
#include "exposure/buffers/IImageBufferEditor.h"
#include "exposure/buffers/ImageBufferFileInfo.h"

namespace VexaCore {

// An image buffer in a plain heap block, the kind every producer of the system uses. The block
// is reused while it is large enough, contents and all, so that exposures of one size allocate
// nothing; only a larger image replaces it. Owns its block (from ImageBufferAllocator) until
// destruction. No lock: its producer fills it on one thread and publishes it under its own lock.
class VEXA_API ImageBufferBytes : public IImageBufferEditor
{
public:
    ImageBufferBytes();
    ~ImageBufferBytes() override;
    ImageBufferBytes(const ImageBufferBytes&) = delete;
    ImageBufferBytes& operator=(const ImageBufferBytes&) = delete;

    int NmrBytes() const override { return nmrBytes_; }
    // Block + start index; null while there is no block.
    const unsigned char* Bytes() const override;
    const unsigned short* Pixels() const override;
    int StartIndex() const override { return startIndex_; }
    const IImageBufferFileInfo* Info() const override { return &info_; }

    // bytes in use = bytes (a negative count acts as 0). A block of at least bytes is kept with
    // its contents; otherwise the old block is freed and a new one of bytes allocated, not
    // cleared. Answers the block. When the allocation fails the buffer is left empty (no
    // block, capacity 0) and std::bad_alloc reaches the caller.
    unsigned char* Set(int bytes) override;
    // Nothing in this kind: it has no shared-memory side.
    void SetFromFile(int mappedSize, int nmrBytes, int startIndex, const char* name) override;
    void SetFromBytes(int length, const char* bytes) override;
    void SetStartIndex(int startIndex) override { startIndex_ = startIndex; }
    unsigned char* GetRawBytes() override { return block_.get(); }

    // The size of the block in use.
    int Capacity() const { return capacity_; }

private:
    int nmrBytes_ = 0;
    int capacity_ = 0;
    int startIndex_ = 0;
    std::unique_ptr<unsigned char[]> block_;
    ImageBufferFileInfo info_;
};

}   // namespace VexaCore
