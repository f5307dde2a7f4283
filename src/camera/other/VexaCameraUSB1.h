#pragma once

#include <memory>

#include "VexaExport.h"
#include "camera/base/VexaCameraBase.h"

namespace VexaCore {

class ExposureThreadUSB1;
class IUSB1Device;
class IUSB1Wrapper;

// A camera of the legacy camera library. The description is read once, at construction, from
// the library through the wrapper with the device's handle (every call of the camera, its parts
// and its relay thread carries that handle); the exposures run on an ExposureThreadUSB1.
//
// The relay thread is built before anything else and held here until it is installed last; a
// camera whose description cannot be read is not initialised, builds no parts, and its thread
// is ended and joined when the camera goes. Device type 9; Device is the legacy device.
//
// Borrows the device and the wrapper, which must outlive the camera; owns its parts.
class VEXA_API VexaCameraUSB1 : public VexaCameraBase
{
public:
    VexaCameraUSB1(IUSB1Device* device, IUSB1Wrapper* wrapper);
    ~VexaCameraUSB1() override;

    VexaUSBDeviceType GetDeviceType() override { return USBDeviceTypeUSB1; }
    // The relay thread's verdict.
    bool StartExposure(float seconds) override;
    bool StartOverlappedExposure() override { return false; }
    bool StopExposure() override;
    void* Device() override { return device_; }

private:
    IUSB1Device* device_;
    IUSB1Wrapper* wrapper_;
    // Until installed (then the base owns it); the installed thread is thread_.
    std::unique_ptr<ExposureThreadUSB1> early_;
    ExposureThreadUSB1* thread_ = nullptr;
};

}   // namespace VexaCore
