#pragma once

#include "VexaExport.h"
#include "exposure/threads/RelayExposureThread.h"

namespace VexaCore {

class IUSB1Wrapper;

// The relay exposure thread of a legacy-library camera (see RelayExposureThread): every call
// goes to the library through the wrapper with the camera's handle; the image is copied from
// the pixels the library answers. The wrapper is borrowed and must outlive the thread.
class VEXA_API ExposureThreadUSB1 : public RelayExposureThread
{
public:
    ExposureThreadUSB1(void* handle, IUSB1Wrapper* wrapper, bool useMapping);

    // The legacy camera's start.
    bool StartExposure(IVexaCameraExposureDetails* details, float seconds);
    // The generic start is not this camera's: false, and nothing happens.
    bool StartExposure(IVexaCameraExposureDetails* details, float seconds, bool awaitingTrigger,
                       bool overlapped) override;
};

}   // namespace VexaCore
