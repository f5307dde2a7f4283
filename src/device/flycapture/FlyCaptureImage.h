#pragma once

#include "VexaExport.h"
#include "device/flycapture/IFlyCaptureImage.h"
#include "platform/flycapture/Image.h"

namespace VexaCore {

namespace FlyCapture2 {
class Camera;
}

// The frame of one FlyCapture device: one FlyCapture2 image, filled from the device's camera,
// which the device names once it opens (until then UpdateImage answers false). Owned by its
// device; borrows the camera, which the device owns too. No lock: the device's exposure
// thread fills it and reads it.
class VEXA_API FlyCaptureImage : public IFlyCaptureImage
{
public:
    FlyCaptureImage() = default;
    FlyCaptureImage(const FlyCaptureImage&) = delete;
    FlyCaptureImage& operator=(const FlyCaptureImage&) = delete;

    unsigned GetDataSize() override { return image_.GetDataSize(); }
    unsigned char* GetData() override { return image_.GetData(); }

    void SetCamera(FlyCapture2::Camera* camera) { camera_ = camera; }
    bool HasCamera() const { return camera_ != nullptr; }
    // Retrieves the next frame into the image; error receives the FlyCapture2 error type.
    bool UpdateImage(int* error);

private:
    FlyCapture2::Image image_;
    FlyCapture2::Camera* camera_ = nullptr;
};

} // namespace VexaCore
