#include "support/usb/SimFx3Rig.h"

#include <stdexcept>

namespace VexaTest {

SimFx3Rig::SimFx3Rig(VexaSim::SimUsbBus& bus)
    : bus_(bus),
      camera_(std::make_shared<VexaSim::SimFx3Camera>()),
      deviceId_(bus.Plug(camera_)),
      functions_(bus),
      usb_(functions_.Table())
{
    if (!usb_.Init(&context_))
        throw std::runtime_error("the simulated bus gave no context");
    libusb_device** list = nullptr;
    usb_.GetDeviceList(context_, &list);
    libusb_device* pointer = bus_.DevicePointer(deviceId_, context_);
    if (pointer == nullptr) {
        usb_.FreeDeviceList(list, 1);
        throw std::runtime_error("the simulated FX3 camera was not listed");
    }
    libusb_device_descriptor descriptor{};
    usb_.GetDeviceDescriptor(pointer, &descriptor);
    device_ = std::make_unique<VexaCore::LibUSBDeviceStandard>(
        &usb_, pointer, descriptor, "FX3 Camera C1", VexaCore::USBDeviceTypeFX3);
    usb_.FreeDeviceList(list, 1);
    if (!device_->Open())
        throw std::runtime_error("the simulated FX3 camera did not open");
}

SimFx3Rig::~SimFx3Rig()
{
    device_->Shutdown();
    device_.reset();
    usb_.Shutdown();
    usb_.Exit(context_);
}

} // namespace VexaTest
