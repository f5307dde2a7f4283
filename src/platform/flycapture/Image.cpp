/*
 * Replaces a frame's geometry and bytes together; Clear is a SetData call without data.
 */
#include "platform/flycapture/Image.h"

namespace VexaCore::FlyCapture2 {

void Image::SetData(unsigned rows, unsigned cols, unsigned stride, PixelFormat format,
                    const unsigned char* data, unsigned size)
{
    rows_ = rows;
    cols_ = cols;
    stride_ = stride;
    format_ = format;
    if (data == nullptr)
        size = 0;
    // data must not point into this image's own bytes, because vector::assign forbids that.
    data_.assign(data, data + size);
}

void Image::Clear()
{
    SetData(0, 0, 0, PixelFormat::Unspecified, nullptr, 0);
}

} // namespace VexaCore::FlyCapture2
