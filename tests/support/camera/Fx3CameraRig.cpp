#include "support/camera/Fx3CameraRig.h"

#include <stdexcept>

#include "camera/fx3/VexaCameraTestCamera.h"
#include "camera/managers/VexaCameraManager.h"
#include "device/usb/VexaUSBVendorID.h"
#include "exposure/buffers/IImageBuffer.h"
#include "exposure/records/IImageInfo.h"
#include "exposure/threads/IExposureInfo.h"
#include "platform/PlatformSleep.h"
#include "sim/usb/SimFx3CameraModel.h"
#include "support/common/EventRecorder.h"
#include "support/exposure/ExposureStateTrail.h"
#include "support/exposure/Fx3ReadoutReference.h"

namespace VexaTest {

using namespace VexaCore;

namespace {

// The camera factory of the libusb camera manager, its creation opened to the rig: Build makes
// exactly what a manager makes for the device (the blank-as-Pelda switch read as it reads it),
// with no second table of the models beside the factory's. The factory's own test checks that
// table against rows of its own.
class Factory : public VexaCameraManager
{
public:
    Factory() : VexaCameraManager(nullptr) {}
    using VexaCameraManager::CreateCamera;
};

}   // namespace

Fx3CameraRig::Fx3CameraRig(VexaSim::SimUsbBus& bus, uint16_t productID,
                           std::shared_ptr<VexaSim::SimFx3Camera> camera)
    : bus_(bus),
      productID_(productID),
      sim_(camera ? std::move(camera) : VexaSim::SimFx3CameraModel::ForModel(productID)),
      deviceId_(bus.Plug(sim_)),
      functions_(bus),
      usb_(functions_.Table()),
      devices_(bus, usb_)
{
    device_ = devices_.Make(deviceId_, USBDeviceTypeFX3, "FX3 Camera C1");
    if (device_ == nullptr)
        throw std::runtime_error("the simulated FX3 camera was not listed");
    if (!device_->Open())
        throw std::runtime_error("the simulated FX3 camera did not open");
}

Fx3CameraRig::Fx3CameraRig(VexaSim::SimUsbBus& bus, uint16_t productID, FromBootLoader)
    : bus_(bus),
      productID_(productID),
      sim_(VexaSim::SimFx3CameraModel::ForModel(productID)),
      deviceId_(0),
      functions_(bus),
      usb_(functions_.Table()),
      devices_(bus, usb_),
      bridge_(std::make_shared<VexaSim::SimFx3Bridge>(VexaUSBVendorID, 0xDFC0, false))
{
    bridge_->ReturnOnRelease();
    bridge_->SetPostBootCamera(sim_);
    deviceId_ = bus.Plug(bridge_);
    lister_ = std::make_unique<LibUSBDeviceListerWindows>(&detector_, &usb_, &filter_, false);
    Platform::ScopedSleepRecorder sleeps;   // the boot's waits
    // A listing boots the blank bridge; once it has returned, a later listing (the detector
    // moved on) offers the camera.
    for (int listing = 0; listing < 4 && device_ == nullptr; ++listing) {
        IVexaList<ILibUSBDevice*>* devices = lister_->ObtainDevices();
        for (int i = 0; i < devices->Count() && device_ == nullptr; ++i) {
            if (devices->Get(i)->PID() == productID)
                device_ = dynamic_cast<LibUSBDeviceStandard*>(devices->Get(i));
        }
        if (device_ != nullptr)
            break;
        lister_->FreeDevices();
        if (bridge_->AwaitingReturn())
            bridge_->Return();
        detector_.count += 2;
    }
    if (bridge_->Jumps().size() != 1 || device_ == nullptr || !device_->Open())
        throw std::runtime_error("the booted camera did not open as its model");
}

Fx3CameraRig::~Fx3CameraRig()
{
    camera_.reset();
    if (lister_) {
        lister_->FreeDevices();
        lister_.reset();
        bridge_->CancelReturn();
        return;
    }
    devices_.Release();
    usb_.Shutdown();
}

VexaCameraBase* Fx3CameraRig::Build(bool coolingOff)
{
    Factory factory;
    factory.DisableTemperatureControl(coolingOff);
    // A device is offered as exactly its interface pointer.
    IVexaCameraEditor* made = factory.CreateCamera(Handle(), static_cast<ILibUSBDevice*>(device_));
    if (made == nullptr)
        throw std::runtime_error("no FX3 camera class for this product ID");
    // Every model the factory builds is a camera base.
    camera_.reset(static_cast<VexaCameraBase*>(made));
    return camera_.get();
}

std::vector<uint16_t> Fx3CameraRig::Expose(float seconds)
{
    constexpr int BoundMs = 60000;
    IExposureInfo* info = camera_ ? camera_->GetExposureInfo() : nullptr;
    if (info == nullptr)
        return {};
    EventRecorder ready(info->ImageReadyChanged());
    ExposureStateTrail trail(info);
    if (!camera_->StartExposure(seconds))
        return {};
    // The flag may be cleared at the start (a fire of its own) before it is set at the end.
    for (int fires = 1; fires <= 2 && !info->GetIsImageReady(); ++fires) {
        if (!ready.WaitForCount(fires, BoundMs))
            return {};
    }
    if (!info->GetIsImageReady())
        return {};
    // The thread raises image ready just before it goes Idle; a start in between is refused as
    // busy, so a host (and the next Expose) starts only once the camera is idle again.
    if (!trail.WaitForIdle(1, BoundMs))
        return {};
    const IImageInfo* image = info->GetImageInfo();
    const unsigned short* pixels = info->GetImageBuffer()->Pixels();
    return std::vector<uint16_t>(pixels, pixels + image->GetWidth() * image->GetHeight());
}

std::vector<uint16_t> Fx3CameraRig::Expected(const IVexaCameraExposureDetails& request, bool packed,
                                             bool half)
{
    const int k = half ? 2 : 1;
    const int x = request.GetXStart(), y = request.GetYStart();
    const int xBin = request.GetXBin(), yBin = request.GetYBin();
    const int w = k * request.GetXNum(), h = k * request.GetYNum();
    std::vector<uint16_t> window;
    window.reserve(static_cast<size_t>(w) * h);
    for (int j = 0; j < h; ++j) {
        for (int i = 0; i < w; ++i) {
            const uint16_t v = VexaSim::SimFx3Readout::DefaultImage(k * x + i, k * y + j);
            window.push_back(packed ? static_cast<uint16_t>(v >> 4 << 4) : v);
        }
    }
    return ReferenceBin(window, w, h, k * xBin, k * yBin, half ? 4.0 : 1.0);
}

VexaCameraBase* Fx3CameraRig::BuildTestCamera()
{
    camera_ = std::make_unique<VexaCameraTestCamera>(Handle(), device_);
    return camera_.get();
}

}   // namespace VexaTest
