#pragma once

#include "VexaExport.h"

namespace VexaCore {

// The last frame that a FlyCapture device retrieved, owned by the device. Valid until the
// device's next DownloadImage; never deleted through this interface.
class VEXA_API IFlyCaptureImage
{
public:
    virtual unsigned GetDataSize() = 0;
    // The frame's bytes, null before the first frame.
    virtual unsigned char* GetData() = 0;

protected:
    ~IFlyCaptureImage() = default;
};

} // namespace VexaCore
