#pragma once

#include "VexaExport.h"
#include "camera/CameraColourType.h"

namespace VexaCore {

// The description of a camera: its sensor, its capabilities and the rules of its exposures.
// Every part that needs to know the sensor reads it here. The camera owns the one object and
// hands out borrowed pointers; nobody deletes through this interface, so the destructor is
// protected and not virtual.
//
// Texts are at most 99 characters and always terminated; they stay valid as long as the
// details object.
class VEXA_API IVexaCameraDetails
{
public:
    virtual int GetProtocol() const = 0;
    virtual const char* GetDescription() const = 0;
    virtual const char* GetManufacturer() const = 0;
    virtual const char* GetSerialNumber() const = 0;
    // Sensor size in pixels.
    virtual int GetWidth() const = 0;
    virtual int GetHeight() const = 0;
    // Pixel size in micrometres.
    virtual float GetXPixelSize() const = 0;
    virtual float GetYPixelSize() const = 0;
    virtual CameraColourType GetColourType() const = 0;
    // Bayer pattern offsets (0 or 1) in normal and in preview read-out.
    virtual int GetXNormalOffset() const = 0;
    virtual int GetYNormalOffset() const = 0;
    virtual int GetXPreviewOffset() const = 0;
    virtual int GetYPreviewOffset() const = 0;
    virtual bool HasShutter() const = 0;
    virtual bool Has8BitMode() const = 0;
    virtual bool CanDoContinuousExposures() const = 0;
    virtual bool CanSwitchAmplifier() const = 0;
    virtual bool CanOverlap() const = 0;
    virtual bool GetIsInterlaced() const = 0;
    // Whether the vertical registers are cleared before the download of an exposure of ms
    // milliseconds.
    virtual bool ClearVRegBeforeDownload(int exposureMs) const = 0;
    virtual int ClearVRegMS() const = 0;
    // The host-timed wait for an exposure of ms milliseconds, shortened by the camera's own
    // delay; never below 1 unless the delay is exactly the exposure.
    virtual int AdjustExposureTimeout(int ms) const = 0;
    // Exposures shorter than this many seconds are timed by the camera.
    virtual float CameraTimedExposureLimit() const = 0;
    virtual bool EnableAmpBeforeLongExposure() const = 0;
    virtual bool DisableAmpAfterClearCCD() const = 0;
    virtual bool DisableAmpAfterExposure() const = 0;
    virtual bool HasFIFO() const = 0;
    virtual bool HasOverlapMode() const = 0;
    virtual bool HasExternalTrigger() const = 0;
    virtual bool CanSubSample() const = 0;
    virtual bool CanPreview() const = 0;
    virtual bool HasGuidePort() const = 0;
    virtual bool HasGPIO() const = 0;
    virtual bool HasFilterWheel() const = 0;
    virtual bool CanAbortExposureBeforeDownload() const = 0;

protected:
    ~IVexaCameraDetails() = default;
};

}   // namespace VexaCore
