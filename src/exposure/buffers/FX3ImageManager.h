#pragma once

#include <memory>

#include "VexaExport.h"
#include "core/threading/VexaLock.h"
#include "exposure/buffers/IImageBuffer.h"
#include "exposure/buffers/IImageBufferEditor.h"
#include "exposure/records/IImageInfo.h"
#include "exposure/records/ImageInfo.h"

namespace VexaCore {

// The double buffer of the FX3 exposure thread: two image records and two buffers of
// width x height 16-bit pixels, all made at construction. The thread fills the edit record and
// buffer and calls Switch, which publishes them; readers take the published ones.
//
// Owns the records and the buffers. The record flag and the buffer flag each have their own
// lock, and Switch flips the record first, then the buffer: a reader that takes the record and
// then the buffer during a Switch may get the new record with the old buffer for an instant.
// Both buffers have one size, so neither read goes past a block.
class VEXA_API FX3ImageManager
{
public:
    // Buffer size = width x height x 2 bytes. Both buffers are set at once, so std::bad_alloc
    // (also for a size past what a buffer can count) reaches the caller. sparePixels more
    // pixels are allocated behind each block, for reads that arrive wider than the image
    // before they are cropped; BufferSize and the buffers' byte counts leave them out.
    FX3ImageManager(int width, int height, bool useMapping, int sparePixels = 0);
    ~FX3ImageManager();
    FX3ImageManager(const FX3ImageManager&) = delete;
    FX3ImageManager& operator=(const FX3ImageManager&) = delete;

    // The record being filled, and the published one (each chosen under the info lock).
    ImageInfo* GetEditInfo();
    const IImageInfo* GetImageInfo();
    // The block being filled, its start index, and the published buffer (each chosen under
    // the buffer lock).
    unsigned char* GetEditBytes();
    void SetEditByteStartIndex(int startIndex);
    const IImageBuffer* GetImageBuffer();
    // Publishes the record and the buffer just filled.
    void Switch();

    int BufferSize() const { return bufferSize_; }
    // Bytes each block holds, the spare pixels included.
    int CapacityBytes() const { return capacityBytes_; }

private:
    IImageBufferEditor* EditBuffer();

    int bufferSize_;
    int capacityBytes_;
    std::unique_ptr<ImageInfo> infos_[2];
    bool firstInfoPublished_ = true;
    VexaLock infoLock_;
    std::unique_ptr<IImageBufferEditor> buffers_[2];
    bool firstBufferPublished_ = true;
    VexaLock bufferLock_;
};

}   // namespace VexaCore
