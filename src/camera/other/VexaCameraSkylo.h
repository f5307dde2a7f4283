#pragma once

#include "VexaExport.h"
#include "camera/base/VexaCameraBase.h"

namespace VexaCore {

class ExposureThreadSkylo;
class ISkyloDevice;
class ISkyloWrapper;

// A camera of the remote camera service. The description is read once, at construction,
// through the remote wrapper with the device's handle (every call of the camera, its parts and
// its relay thread carries that handle); the exposures run on an ExposureThreadSkylo. A camera
// whose description cannot be read is not initialised and builds no parts. Device type 10;
// Device is the remote device.
//
// Borrows the device and the wrapper, which must outlive the camera; owns its parts.
class VEXA_API VexaCameraSkylo : public VexaCameraBase
{
public:
    VexaCameraSkylo(ISkyloDevice* device, ISkyloWrapper* wrapper);
    ~VexaCameraSkylo() override;

    VexaUSBDeviceType GetDeviceType() override { return USBDeviceTypeSkylo; }
    // The relay thread's verdict.
    bool StartExposure(float seconds) override;
    bool StartOverlappedExposure() override { return false; }
    bool StopExposure() override;
    void* Device() override { return device_; }

private:
    ISkyloDevice* device_;
    ISkyloWrapper* wrapper_;
    ExposureThreadSkylo* thread_ = nullptr;
};

}   // namespace VexaCore
