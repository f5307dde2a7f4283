/*
 * Fills one reused image object from the borrowed camera.
 */
#include "device/flycapture/FlyCaptureImage.h"

#include "device/flycapture/FlyCaptureErrorToResult.h"
#include "platform/flycapture/Camera.h"

namespace VexaCore {

bool FlyCaptureImage::UpdateImage(int* error)
{
    // No camera call happens here, so error keeps its value.
    if (camera_ == nullptr)
        return false;
    return FlyCaptureErrorToResult(camera_->RetrieveBuffer(&image_), error);
}

} // namespace VexaCore
