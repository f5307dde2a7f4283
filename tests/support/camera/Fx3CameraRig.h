#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "camera/base/VexaCameraBase.h"
#include "device/usb/LibUSBDeviceFilterStandard.h"
#include "device/usb/LibUSBDeviceListerWindows.h"
#include "device/usb/LibUSBDeviceStandard.h"
#include "device/usb/LibUSBStandard.h"
#include "sim/usb/SimFx3Bridge.h"
#include "sim/usb/SimFx3Camera.h"
#include "sim/usb/SimLibUSBFunctions.h"
#include "sim/usb/SimUsbBus.h"
#include "support/usb/FakeDetector.h"
#include "support/usb/SimUsbDevices.h"

namespace VexaTest {

// One FX3 camera under test: a simulated camera seeded for its model (SimFx3CameraModel, or
// the one given) plugged into the bus, listed through the system's LibUSBStandard, opened as a
// LibUSBDeviceStandard as the registry leaves it, and the camera class the factory builds for
// the product ID made over it by Build:
//   0xDFC0 blank (a Pelda 0xDFC1 with the blank-as-Pelda switch), 0xDFC1/3/6 Pelda,
//   0xDFC2/0xDFCC IMX428, 0xDFC4/0xDFCB IMX249, 0xDFC5/0xDFC9 IMX304 (the second of each pair
//   the variant), 0xDFC7 IMX428 EC, 0xDFC8 IMX455, 0xDFCA E2V; TestCamera builds the
//   production test camera.
//
// From the boot loader: the camera sits behind a blank SimFx3Bridge (VexaUSBVendorID:0xDFC0,
// boot loader running) that returns as it; the system's LibUSBDeviceListerWindows boots the
// bridge through its FX3DeviceManager in a first listing, the bridge returns, and a second
// listing (the detector moved on) finds the camera, which the rig opens as the registry does.
// The lister owns the device object then.
//
// Borrows the bus, which must outlive the rig. The destructor deletes the camera first, then
// closes the device and ends the context (or frees the lister), so the bus's teardown checks
// find nothing left.
class Fx3CameraRig
{
public:
    struct FromBootLoader
    {};

    Fx3CameraRig(VexaSim::SimUsbBus& bus, uint16_t productID,
                 std::shared_ptr<VexaSim::SimFx3Camera> camera = nullptr);
    Fx3CameraRig(VexaSim::SimUsbBus& bus, uint16_t productID, FromBootLoader);
    ~Fx3CameraRig();
    Fx3CameraRig(const Fx3CameraRig&) = delete;
    Fx3CameraRig& operator=(const Fx3CameraRig&) = delete;

    // The camera the libusb camera manager's factory builds for the device (its CreateCamera);
    // coolingOff: the manager's cooling switch. Throws when the factory builds none.
    VexaCore::VexaCameraBase* Build(bool coolingOff = false);
    VexaCore::VexaCameraBase* BuildTestCamera();
    VexaCore::VexaCameraBase* Camera() const { return camera_.get(); }
    void DeleteCamera() { camera_.reset(); }

    // Starts an exposure of the camera's live settings and waits (a generous bound, only a
    // failure's) until its image is published and the camera is idle again: the image's pixels,
    // empty when the start was refused or no image came.
    std::vector<uint16_t> Expose(float seconds);
    // The image a request should give, by the rig's own reckoning: the subframe of the
    // read-out's image (in sensor pixels, doubled for a half-size camera), the top 12 bits only
    // for a packed transfer, binned as block sums (averaged over the 2 x 2 of a half-size
    // camera).
    static std::vector<uint16_t> Expected(const VexaCore::IVexaCameraExposureDetails& request,
                                          bool packed, bool half);

    VexaSim::SimFx3Camera& Sim() { return *sim_; }
    VexaCore::LibUSBDeviceStandard& Device() { return *device_; }
    // Null unless the rig started from the boot loader.
    VexaSim::SimFx3Bridge* Bridge() const { return bridge_.get(); }
    VexaCore::LibUSBDeviceListerWindows* Lister() const { return lister_.get(); }
    uint16_t ProductID() const { return productID_; }
    void* Handle() { return &handle_; }

private:
    VexaSim::SimUsbBus& bus_;
    uint16_t productID_;
    std::shared_ptr<VexaSim::SimFx3Camera> sim_;
    int deviceId_;
    VexaSim::SimLibUSBFunctions functions_;
    VexaCore::LibUSBStandard usb_;
    // The device object when the rig plugs the model itself (its own libusb context).
    SimUsbDevices devices_;
    std::shared_ptr<VexaSim::SimFx3Bridge> bridge_;
    FakeDetector detector_;
    VexaCore::LibUSBDeviceFilterStandard filter_;
    std::unique_ptr<VexaCore::LibUSBDeviceListerWindows> lister_;
    VexaCore::LibUSBDeviceStandard* device_ = nullptr;
    int handle_ = 0;
    std::unique_ptr<VexaCore::VexaCameraBase> camera_;
};

}   // namespace VexaTest
