#include "exposure/buffers/ImageBufferBytes.h"

#include "exposure/buffers/ImageBufferAllocator.h"

namespace VexaCore {

ImageBufferBytes::ImageBufferBytes() : info_(true)
{}

ImageBufferBytes::~ImageBufferBytes() = default;

const unsigned char* ImageBufferBytes::Bytes() const
{
    // Block + start index of no block is no address to read from.
    return block_ ? block_.get() + startIndex_ : nullptr;
}

const unsigned short* ImageBufferBytes::Pixels() const
{
    return reinterpret_cast<const unsigned short*>(Bytes());
}

unsigned char* ImageBufferBytes::Set(int bytes)
{
    if (bytes < 0)
        bytes = 0;
    if (capacity_ >= bytes) {
        nmrBytes_ = bytes;
        return block_.get();
    }

    // The old block goes first, so that the two are never held at once; should the new one
    // fail, the buffer stays empty.
    block_.reset();
    capacity_ = 0;
    nmrBytes_ = 0;
    block_ = ImageBufferAllocator::Allocate(static_cast<size_t>(bytes));
    capacity_ = bytes;
    nmrBytes_ = bytes;
    return block_.get();
}

void ImageBufferBytes::SetFromFile(int, int, int, const char*)
{}

void ImageBufferBytes::SetFromBytes(int, const char*)
{}

}   // namespace VexaCore
