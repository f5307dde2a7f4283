#pragma once

#include "device/flycapture/IFlyCaptureImage.h"
#include "support/common/Bytes.h"

namespace VexaTest {

// The frame of a FakeFlyCaptureDevice: the data and size the test sets (null data and size 0
// at first). SetData sets both; SetDataSize then makes the size say otherwise, for callers that
// must not trust it. Owned by its device; set it before the code under test reads it.
class FakeFlyCaptureImage : public VexaCore::IFlyCaptureImage
{
public:
    FakeFlyCaptureImage() = default;
    ~FakeFlyCaptureImage() = default;

    unsigned GetDataSize() override { return size_; }
    unsigned char* GetData() override { return data_.empty() ? nullptr : data_.data(); }

    void SetData(WireBytes data)
    {
        data_ = std::move(data);
        size_ = static_cast<unsigned>(data_.size());
    }
    void SetDataSize(unsigned size) { size_ = size; }

private:
    WireBytes data_;
    unsigned size_ = 0;
};

}   // namespace VexaTest
