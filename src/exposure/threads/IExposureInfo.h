#pragma once

#include "VexaExport.h"
#include "core/events/IEventHandler.h"
#include "exposure/threads/ExposureState.h"

namespace VexaCore {

class IImageBuffer;
class IImageInfo;
class IVexaTime;

// The read side of an exposure thread, what the facade polls. Readers may be on any thread; the
// state is held atomically, so a reader sees a whole value. Every event fires on the thread
// that made the change. The published image and its record are owned by the thread and stay
// valid until the image after next is published; both are null before the first image.
class VEXA_API IExposureInfo
{
public:
    virtual ~IExposureInfo() = default;
    virtual ExposureState GetExposureState() = 0;
    virtual bool GetIsImageReady() = 0;
    virtual bool GetImageFailed() = 0;
    virtual int GetImageDownloadPercent() = 0;
    virtual const IImageInfo* GetImageInfo() = 0;
    virtual const IImageBuffer* GetImageBuffer() = 0;
    // Seconds.
    virtual float GetLastExposureLength() = 0;
    virtual const IVexaTime* GetExposureStartTime() = 0;
    virtual const IVexaTime* GetExposureEndTime() = 0;
    virtual IEventHandler* ImageReadyChanged() = 0;
    // Fired on every change of the state, and only on a change.
    virtual IEventHandler* ExposureStateChanged() = 0;
    virtual IEventHandler* DownloadPercentChanged() = 0;
    virtual IEventHandler* ExposureStartTimeInfoChanged() = 0;
};

}   // namespace VexaCore
