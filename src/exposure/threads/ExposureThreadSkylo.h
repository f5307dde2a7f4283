#pragma once

#include "VexaExport.h"
#include "exposure/threads/RelayExposureThread.h"

namespace VexaCore {

class ISkyloWrapper;

// The relay exposure thread of a remote camera (see RelayExposureThread): every call goes to
// the remote service through the wrapper with the camera's remote handle; the image is copied
// by the wrapper into the back buffer (slot 118, with the buffer's capacity), and any count but
// the image's whole size fails the cycle. The wrapper is borrowed and must outlive the thread.
class VEXA_API ExposureThreadSkylo : public RelayExposureThread
{
public:
    ExposureThreadSkylo(void* handle, ISkyloWrapper* wrapper, bool useMapping);

    bool StartExposure(IVexaCameraExposureDetails* details, float seconds);
    // The same start; the two flags have no meaning for a remote camera.
    bool StartExposure(IVexaCameraExposureDetails* details, float seconds, bool awaitingTrigger,
                       bool overlapped) override;
};

}   // namespace VexaCore
