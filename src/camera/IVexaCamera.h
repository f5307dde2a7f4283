#pragma once

#include "VexaExport.h"
#include "camera/FastModeCallback.h"
#include "core/CorvanTypes.h"
#include "core/deferred/ISmartHandler.h"
#include "device/usb/VexaUSBDeviceType.h"

namespace VexaCore {

class IBlackLevelControl;
class ICameraSpecificOptions;
class IColumnRepair;
class IEEPDevice;
class IEEPDevice2;
class IExposureInfo;
class IExposureSettings;
class IFilterWheel;
class IFirmwareUploader;
class IGainControl;
class IGPIOControl;
class IGuidingControl;
class IHotPixelRemover;
class ILensControl;
class IOverlappedExposureControl;
class IPostProcessor;
class IPrechargeMonitor;
class IPreviewControl;
class IShutterControl;
class ITemperatureControl;
class IVexaCameraControl;
class IVexaCameraDetails;
class IVoltageMonitor;
class IWindowMessage;

// One camera, whatever its transport and family. The facade reaches exposures and every control
// of a camera through it, one call at a time under the camera lock (see IVexaCameraEditor).
//
// The camera owns all its parts: every getter answers a borrowed pointer that stays valid as long
// as the camera. A camera without some feature answers that part's null object, never null,
// except for parts that have none.
class VEXA_API IVexaCamera
{
public:
    virtual ~IVexaCamera() = default;

    // The camera finished its start-up and can be used.
    virtual bool IsInit() = 0;
    virtual void* GetHandle() = 0;
    // The device's type for libusb cameras; FlyCapture, legacy-library, remote cameras and the
    // quick-connect placeholder report their own kinds.
    virtual VexaUSBDeviceType GetDeviceType() = 0;
    // The family's capability bits for the host.
    virtual int GetFlags() = 0;
    // Borrowed; starts at CORVAN_CONNECTING.
    virtual ISmartHandler<CORVANCONNECTIONSTATE>* ConnectionState() = 0;
    // Hands a start to the camera's exposure thread with the live exposure settings. True only
    // when the thread took the start; false when it refused (an exposure is running) or the
    // camera has no thread.
    virtual bool StartExposure(float seconds) = 0;
    virtual bool StartOverlappedExposure() = 0;
    virtual bool StopExposure() = 0;
    virtual bool HasFastMode() = 0;
    virtual bool StartFastExposure(int milliseconds) = 0;
    virtual bool SetFastCallback(FastModeCallback callback) = 0;

    virtual IVexaCameraDetails* GetCameraDetails() = 0;
    virtual IBlackLevelControl* GetBlackLevelControl() = 0;
    virtual IVexaCameraControl* GetCameraControl() = 0;
    virtual ICameraSpecificOptions* GetCameraSpecificOptions() = 0;
    virtual IColumnRepair* GetColumnRepair() = 0;
    virtual IEEPDevice* GetEEPDevice() = 0;
    virtual IEEPDevice2* GetEEPDevice2() = 0;
    virtual IExposureInfo* GetExposureInfo() = 0;
    virtual IExposureSettings* GetExposureSettings() = 0;
    virtual IFilterWheel* GetFilterWheel() = 0;
    virtual IFirmwareUploader* GetFirmwareUploader() = 0;
    virtual IGainControl* GetGainControl() = 0;
    virtual IGPIOControl* GetGPIOControl() = 0;
    virtual IGuidingControl* GetGuidingControl() = 0;
    virtual IHotPixelRemover* GetHotPixelRemover() = 0;
    virtual ILensControl* GetLensControl() = 0;
    virtual IOverlappedExposureControl* GetOverlappedExposureControl() = 0;
    virtual IPostProcessor* GetPostProcessor() = 0;
    virtual IPrechargeMonitor* GetPrechargeMonitor() = 0;
    virtual IPreviewControl* GetPreviewControl() = 0;
    virtual IShutterControl* GetShutterControl() = 0;
    virtual ITemperatureControl* GetTemperatureControl() = 0;
    virtual IVoltageMonitor* GetVoltageMonitor() = 0;
    virtual IWindowMessage* GetWindowMessage() = 0;
};

}   // namespace VexaCore
