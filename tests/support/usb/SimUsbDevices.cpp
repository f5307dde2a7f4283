/*
 * Makes device objects for devices already plugged into the bus, over a libusb layer the caller
 * owns. The context is created on the first Make and shared by later ones until Release.
 */
#include "support/usb/SimUsbDevices.h"

#include "device/usb/ILibUSB.h"
#include "device/usb/LibUSBDeviceStandard.h"
#include "sim/usb/SimUsbBus.h"

namespace VexaTest {

SimUsbDevices::SimUsbDevices(VexaSim::SimUsbBus& bus, VexaCore::ILibUSB& usb) : bus_(bus), usb_(usb)
{
}

SimUsbDevices::~SimUsbDevices()
{
    Release();
}

// The returned pointer is borrowed and dies at Release. Null means that no context could be had or
// that busDevice is not in the list.
VexaCore::LibUSBDeviceStandard* SimUsbDevices::Make(int busDevice, VexaCore::VexaUSBDeviceType type,
                                                     const char* name)
{
    if (context_ == nullptr && !usb_.Init(&context_)) {
        context_ = nullptr;
        return nullptr;
    }
    libusb_device** list = nullptr;
    const int64_t count = usb_.GetDeviceList(context_, &list);
    VexaCore::LibUSBDeviceStandard* made = nullptr;
    libusb_device* wanted = bus_.DevicePointer(busDevice, context_);
    for (int64_t i = 0; i < count && made == nullptr; ++i) {
        if (list[i] != wanted)
            continue;
        libusb_device_descriptor descriptor{};
        usb_.GetDeviceDescriptor(list[i], &descriptor);
        devices_.push_back(
            std::make_unique<VexaCore::LibUSBDeviceStandard>(&usb_, list[i], descriptor, name, type));
        made = devices_.back().get();
    }
    // A negative count is libusb's error result, in which case there is no list to free.
    if (count >= 0)
        usb_.FreeDeviceList(list, 1);
    return made;
}

// Devices go before the context they were opened in. Clearing context_ makes a second call
// harmless, as when the destructor follows an explicit Release, and lets a later Make start
// afresh.
void SimUsbDevices::Release()
{
    for (auto& device : devices_)
        device->Shutdown();
    devices_.clear();
    if (context_ != nullptr) {
        usb_.Exit(context_);
        context_ = nullptr;
    }
}

std::vector<VexaSim::SimCall> ControlRequests(const VexaSim::SimUsbBus& bus, int request)
{
    std::vector<VexaSim::SimCall> calls;
    for (const VexaSim::SimCall& call : bus.Calls(VexaSim::SimCallKind::ControlTransfer))
        if (call.request == request)
            calls.push_back(call);
    return calls;
}

} // namespace VexaTest
