#pragma once

#include "VexaExport.h"
#include "core/events/IDisposable.h"

namespace VexaCore {

class IDownloadInfo;
class IEventHandler;
class IExposureResult;
class IImageBuffer;
class IVexaCameraExposureDetails;
class ImageInfo;

// The steps of one exposure as the camera's exposure thread calls them: prepare the geometry
// and the buffer, arm and wait for an external trigger, send the read request, download the
// image. Every step runs on the exposure thread; GetDownloadPercent may be read from any
// thread. The camera owns its control and deletes it through IDisposable once its exposure
// thread has stopped.
class VEXA_API IExposureControl : public IDisposable
{
public:
    ~IExposureControl() override = default;

    // Empties both image buffers; the control stays usable.
    virtual void Shutdown() = 0;
    // Geometry, expected bytes, image buffer and exposure code of one exposure; always true.
    virtual bool InitExposure(IVexaCameraExposureDetails* details, float seconds) = 0;
    // Arms the camera's external trigger; false when the camera did not confirm.
    virtual bool InitWaitForTrigger() = 0;
    // Waits until the camera reports the trigger; false on an abort, an unexpected reply or
    // ten failed polls in a row.
    virtual bool WaitForTrigger(IDownloadInfo* info) = 0;
    // Computes the exposure code and sends the read request through the sensor commands.
    virtual void SendReadCCD(float seconds, bool isBias, IVexaCameraExposureDetails* details,
                             bool awaitingTrigger) = 0;
    // Downloads and converts the image. The result is the control's own record, valid until
    // the next InitExposure or SendReadCCD.
    virtual IExposureResult* DownloadExposure(IDownloadInfo* info) = 0;
    virtual void AbortDownload() = 0;
    // The exposure start is now, its end seconds later.
    virtual void SetStartAndEndToNow(float seconds) = 0;
    // The geometry of the current image and its buffer, valid until the next InitExposure.
    virtual const ImageInfo* GetImageInfo() const = 0;
    virtual const IImageBuffer* GetImageBuffer() const = 0;
    // 0 to 100.
    virtual int GetDownloadPercent() const = 0;
    // Fired on the exposure thread at each change of the percentage.
    virtual IEventHandler* DownloadPercentChanged() = 0;
};

}   // namespace VexaCore
