#pragma once

#include <vector>

#include "VexaExport.h"
#include "platform/flycapture/FlyCapture2Records.h"

namespace VexaCore::FlyCapture2 {

// One frame: its geometry, pixel format and bytes, which the image owns (a retrieval copies
// the frame in). Empty at construction: no data, size 0. No lock: one thread fills it at a
// time, and readers wait until the retrieval has returned.
class VEXA_API Image
{
public:
    Image() = default;

    unsigned GetRows() const { return rows_; }
    unsigned GetCols() const { return cols_; }
    unsigned GetStride() const { return stride_; }
    PixelFormat GetPixelFormat() const { return format_; }
    // The first byte, null while the image is empty.
    unsigned char* GetData() { return data_.empty() ? nullptr : data_.data(); }
    const unsigned char* GetData() const { return data_.empty() ? nullptr : data_.data(); }
    unsigned GetDataSize() const { return static_cast<unsigned>(data_.size()); }

    // The backend's side of a retrieval: replaces the frame with a copy of size bytes (none
    // when data is null).
    void SetData(unsigned rows, unsigned cols, unsigned stride, PixelFormat format,
                 const unsigned char* data, unsigned size);
    void Clear();

private:
    unsigned rows_ = 0;
    unsigned cols_ = 0;
    unsigned stride_ = 0;
    PixelFormat format_ = PixelFormat::Unspecified;
    std::vector<unsigned char> data_;
};

} // namespace VexaCore::FlyCapture2
