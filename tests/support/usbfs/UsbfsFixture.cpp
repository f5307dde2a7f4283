/*
 * Gives each test a freshly built simulated bus and, when the test ends, settles the violations
 * the bus reports against those the test announced. Separately, it makes device objects for bus
 * devices by listing through the libusb layer and matching bus number and address. The device
 * helper holds one context from its first Make until Release.
 */
#include "support/usbfs/UsbfsFixture.h"

#include <algorithm>

#include "device/usb/ILibUSB.h"
#include "device/usb/LibUSBDeviceStandard.h"

namespace VexaTest {

void UsbfsFixture::SetUp()
{
    bus.emplace();
}

void UsbfsFixture::ExpectViolation(const std::string& fragment)
{
    expected_.push_back(fragment);
}

void UsbfsFixture::TearDown()
{
    // Without a bus there is nothing to check, so a repeated call returns here.
    if (!bus)
        return;
    // Each match is struck off this copy, so one announcement covers one violation: two violations
    // with the same reason need two announcements.
    std::vector<std::string> expected = expected_;
    for (const VexaSim::SimViolation& violation : bus->CheckTeardown()) {
        auto match = std::find_if(expected.begin(), expected.end(), [&](const std::string& e) {
            return violation.reason.find(e) != std::string::npos;
        });
        if (match != expected.end()) {
            expected.erase(match);
            continue;
        }
        ADD_FAILURE() << "usbfs violation: " << violation.Describe();
    }
    for (const std::string& missing : expected)
        ADD_FAILURE() << "expected a violation containing \"" << missing << "\"";
    bus.reset();
}

libusb_device* FindListed(libusb_device** list, int64_t count, const VexaSim::SimUsbfsBus& bus,
                          int device)
{
    const int address = bus.Address(device);
    // A negative count, libusb's sign of a failed listing, skips the loop and gives null.
    for (int64_t i = 0; i < count; ++i)
        if (libusb_get_bus_number(list[i]) == VexaSim::SimUsbfsBus::BusNumber &&
            libusb_get_device_address(list[i]) == address)
            return list[i];
    return nullptr;
}

UsbfsDevices::UsbfsDevices(VexaSim::SimUsbfsBus& bus, VexaCore::ILibUSB& usb) : bus_(bus), usb_(usb)
{}

UsbfsDevices::~UsbfsDevices()
{
    Release();
}

VexaCore::LibUSBDeviceStandard* UsbfsDevices::Make(int device, VexaCore::VexaUSBDeviceType type,
                                                   const char* name)
{
    // A failed Init leaves the context null, so the next Make tries again.
    if (context_ == nullptr && !usb_.Init(&context_)) {
        context_ = nullptr;
        return nullptr;
    }
    libusb_device** list = nullptr;
    const int64_t count = usb_.GetDeviceList(context_, &list);
    VexaCore::LibUSBDeviceStandard* made = nullptr;
    if (libusb_device* listed = FindListed(list, count, bus_, device)) {
        libusb_device_descriptor descriptor{};
        usb_.GetDeviceDescriptor(listed, &descriptor);
        // The object is built before the list is freed, because freeing with 1 drops the list's
        // reference on each device.
        devices_.push_back(std::make_unique<VexaCore::LibUSBDeviceStandard>(
            &usb_, listed, descriptor, name, type));
        made = devices_.back().get();
    }
    if (count >= 0)
        usb_.FreeDeviceList(list, 1);
    return made;
}

void UsbfsDevices::Release()
{
    // Devices are shut down and deleted before the context ends, since libusb wants its handles
    // closed before the exit.
    for (auto& device : devices_)
        device->Shutdown();
    devices_.clear();
    if (context_ != nullptr) {
        usb_.Exit(context_);
        context_ = nullptr;
    }
}

}   // namespace VexaTest
