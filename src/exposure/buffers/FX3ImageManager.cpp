/*
 * Runs two slots of record and buffer, where a flag for each kind says which slot is published and
 * the other is the edit slot. The getters pick a slot by its flag, and Switch inverts both flags,
 * so no pixels are copied. The locks guard the flags, not the contents behind the returned
 * pointers.
 */
#include "exposure/buffers/FX3ImageManager.h"

#include <climits>
#include <cstdint>
#include <new>

#include "core/threading/ScopedLock.h"
#include "exposure/buffers/ImageBufferBytes.h"
#include "exposure/buffers/ImageBufferMMF.h"

namespace VexaCore {

namespace {

// Counted in 64 bits, so that no product overflows; a buffer counts its bytes in an int, so a
// larger one cannot be made at all.
int SizeOf(int width, int height, int sparePixels = 0)
{
    // Two bytes per pixel: 640 x 480 with 1000 spare gives 616,400 bytes, while 32768 x 32768
    // gives 2^31, one past INT_MAX, and throws.
    const int64_t bytes = (static_cast<int64_t>(width) * height + sparePixels) * 2;
    if (bytes > INT_MAX)
        throw std::bad_alloc();
    return bytes < 0 ? 0 : static_cast<int>(bytes);
}

// The block is made at its capacity, then set to the image size, which keeps the block.
std::unique_ptr<IImageBufferEditor> MakeBuffer(bool useMapping, int capacity, int bytes)
{
    std::unique_ptr<IImageBufferEditor> buffer;
    if (useMapping)
        buffer = std::make_unique<ImageBufferMMF>();
    else
        buffer = std::make_unique<ImageBufferBytes>();
    // The larger size must come first: the second Set then finds room and only lowers the count of
    // bytes in use.
    buffer->Set(capacity);
    buffer->Set(bytes);
    return buffer;
}

std::unique_ptr<ImageInfo> MakeInfo(int width, int height)
{
    auto info = std::make_unique<ImageInfo>();
    info->SetWidth(width);
    info->SetHeight(height);
    return info;
}

}   // namespace

// Members are initialised in declaration order, so both sizes must stay declared ahead of
// buffers_, which is built from them.
FX3ImageManager::FX3ImageManager(int width, int height, bool useMapping, int sparePixels)
    : bufferSize_(SizeOf(width, height)),
      capacityBytes_(SizeOf(width, height, sparePixels < 0 ? 0 : sparePixels)),
      infos_{MakeInfo(width, height), MakeInfo(width, height)},
      buffers_{MakeBuffer(useMapping, capacityBytes_, bufferSize_),
               MakeBuffer(useMapping, capacityBytes_, bufferSize_)}
{}

FX3ImageManager::~FX3ImageManager() = default;

ImageInfo* FX3ImageManager::GetEditInfo()
{
    ScopedLock<VexaLock> hold(infoLock_);
    return infos_[firstInfoPublished_ ? 1 : 0].get();
}

const IImageInfo* FX3ImageManager::GetImageInfo()
{
    ScopedLock<VexaLock> hold(infoLock_);
    return infos_[firstInfoPublished_ ? 0 : 1].get();
}

// Takes no lock itself: the caller must hold bufferLock_.
IImageBufferEditor* FX3ImageManager::EditBuffer()
{
    return buffers_[firstBufferPublished_ ? 1 : 0].get();
}

unsigned char* FX3ImageManager::GetEditBytes()
{
    ScopedLock<VexaLock> hold(bufferLock_);
    return EditBuffer()->GetRawBytes();
}

void FX3ImageManager::SetEditByteStartIndex(int startIndex)
{
    ScopedLock<VexaLock> hold(bufferLock_);
    EditBuffer()->SetStartIndex(startIndex);
}

const IImageBuffer* FX3ImageManager::GetImageBuffer()
{
    ScopedLock<VexaLock> hold(bufferLock_);
    // Until the first Switch this is slot 0, which has not been filled yet.
    return buffers_[firstBufferPublished_ ? 0 : 1].get();
}

void FX3ImageManager::Switch()
{
    {
        // The inner scope releases the info lock before the buffer lock is taken, so the two are
        // never held together.
        ScopedLock<VexaLock> hold(infoLock_);
        firstInfoPublished_ = !firstInfoPublished_;
    }
    ScopedLock<VexaLock> hold(bufferLock_);
    firstBufferPublished_ = !firstBufferPublished_;
}

}   // namespace VexaCore
