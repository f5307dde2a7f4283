/*
 * Plugs simulated FX3 cameras into the bus and opens each through one shared libusb layer and
 * context. Unlike a stored status, a failed step throws, so a constructed rig has an open device.
 */
#include "support/usb/SimFx3Rig.h"

#include <stdexcept>

namespace VexaTest {

// The initialisers follow the declaration order: camera_ must exist before it is plugged, and
// functions_ before usb_ takes its table.
SimFx3Rig::SimFx3Rig(VexaSim::SimUsbBus& bus)
    : bus_(bus),
      camera_(std::make_shared<VexaSim::SimFx3Camera>()),
      deviceId_(bus.Plug(camera_)),
      functions_(bus),
      usb_(functions_.Table())
{
    if (!usb_.Init(&context_))
        throw std::runtime_error("the simulated bus gave no context");
    device_ = Open(deviceId_);
}

std::unique_ptr<VexaCore::LibUSBDeviceStandard> SimFx3Rig::Open(int deviceId)
{
    libusb_device** list = nullptr;
    usb_.GetDeviceList(context_, &list);
    libusb_device* pointer = bus_.DevicePointer(deviceId, context_);
    if (pointer == nullptr) {
        usb_.FreeDeviceList(list, 1);
        throw std::runtime_error("the simulated FX3 camera was not listed");
    }
    libusb_device_descriptor descriptor{};
    usb_.GetDeviceDescriptor(pointer, &descriptor);
    auto device = std::make_unique<VexaCore::LibUSBDeviceStandard>(
        &usb_, pointer, descriptor, "FX3 Camera C1", VexaCore::USBDeviceTypeFX3);
    // The list is freed only after the device object is built, because it holds references to the
    // listed devices.
    usb_.FreeDeviceList(list, 1);
    if (!device->Open())
        throw std::runtime_error("the simulated FX3 camera did not open");
    return device;
}

SimFx3Rig::Extra& SimFx3Rig::AddCamera()
{
    auto extra = std::make_unique<Extra>();
    extra->camera = std::make_shared<VexaSim::SimFx3Camera>();
    extra->device = Open(bus_.Plug(extra->camera));
    // Each Extra has its own heap allocation, so references returned earlier stay valid when
    // extras_ grows.
    extras_.push_back(std::move(extra));
    return *extras_.back();
}

// Devices close first, since they use usb_ and its context.
SimFx3Rig::~SimFx3Rig()
{
    for (auto& extra : extras_) {
        extra->device->Shutdown();
        extra->device.reset();
    }
    device_->Shutdown();
    device_.reset();
    usb_.Shutdown();
    usb_.Exit(context_);
}

}   // namespace VexaTest
