#pragma once

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <libusb.h>

#include "device/usb/VexaUSBDeviceType.h"
#include "sim/usbfs/SimUsbfsBus.h"

namespace VexaCore {
class ILibUSB;
class LibUSBDeviceStandard;
}   // namespace VexaCore

namespace VexaTest {

// A test of real libusb over simulated devices served at the usbfs boundary. At the end it runs
// the bus's teardown checks and fails the test for every violation it did not announce with
// ExpectViolation, and for every announced one that did not happen. Whatever holds libusb
// contexts on the bus must be gone by then: locals of the test body are; a derived fixture
// releases its members in its own TearDown before calling this one.
class UsbfsFixture : public ::testing::Test
{
protected:
    void SetUp() override;
    void TearDown() override;
    // The test provokes a violation whose reason contains fragment.
    void ExpectViolation(const std::string& fragment);

    std::optional<VexaSim::SimUsbfsBus> bus;

private:
    std::vector<std::string> expected_;
};

// The libusb device of a bus device in a listing (matched by bus number and address), or null.
libusb_device* FindListed(libusb_device** list, int64_t count, const VexaSim::SimUsbfsBus& bus,
                          int device);

// Device objects for devices on the bus, as the lister would make them, through a libusb layer
// on a context of this helper's own (made at the first Make after construction or Release).
// Owns the objects: they are shut down and deleted, and the context ended, at Release or
// destruction.
class UsbfsDevices
{
public:
    UsbfsDevices(VexaSim::SimUsbfsBus& bus, VexaCore::ILibUSB& usb);
    ~UsbfsDevices();
    UsbfsDevices(const UsbfsDevices&) = delete;
    UsbfsDevices& operator=(const UsbfsDevices&) = delete;

    // The object for an attached bus device (null when it is not listed).
    VexaCore::LibUSBDeviceStandard* Make(int device, VexaCore::VexaUSBDeviceType type,
                                         const char* name = "simulated device");
    void Release();

private:
    VexaSim::SimUsbfsBus& bus_;
    VexaCore::ILibUSB& usb_;
    libusb_context* context_ = nullptr;
    std::vector<std::unique_ptr<VexaCore::LibUSBDeviceStandard>> devices_;
};

}   // namespace VexaTest
