#pragma once

#include "VexaExport.h"
#include "camera/base/VexaCameraBase.h"

namespace VexaCore {

class ExposureControlOstra;
class IFlyCaptureDevice;

// The FlyCapture camera: one fixed model with a built-in description, accepted only when its
// configuration ROM carries the system's identity leaf (CheckCameraIdentity, against
// OstraIdentitySettings), exposing on the standard exposure thread over ExposureControlOstra.
// The device is open when the camera is built; DoShutdown closes it. A camera that fails the
// identity check is not initialised and builds no parts. Device type 2; Device is the
// FlyCapture device.
//
// Borrows the device, which must outlive the camera; owns its parts.
class VEXA_API VexaCameraOstra : public VexaCameraBase
{
public:
    static constexpr unsigned IdentityEntryAddress = 0xFF100428u;
    static constexpr unsigned TriggerRegister = 0x62C;
    // Words of the identity leaf read at most (64 characters with the terminator).
    static constexpr int MaxLeafWords = 15;

    VexaCameraOstra(void* handle, IFlyCaptureDevice* device);
    ~VexaCameraOstra() override;

    VexaUSBDeviceType GetDeviceType() override { return USBDeviceTypeFlyCapture; }
    // The exposure thread's verdict.
    bool StartExposure(float seconds) override;
    bool StartOverlappedExposure() override;
    bool StopExposure() override;
    void* Device() override { return device_; }

    // The identity leaf: the entry's low 24 bits give the leaf (in words from the entry), bits
    // 16-27 of the leaf's first word its length; characters 0-3 and 4-7 are two hexadecimal
    // numbers. False on a failed entry or header read, fewer than eight characters, or
    // characters that are not hexadecimal.
    bool CheckCameraIdentity();

protected:
    void DoShutdown() override;
    // Marks the exposure control for a reconfiguration, then runs two 1 ms exposures, waiting
    // up to 50 x 100 ms for each image.
    void DoResume() override;

private:
    IFlyCaptureDevice* device_;
    ExposureControlOstra* exposureControl_ = nullptr;
};

}   // namespace VexaCore
