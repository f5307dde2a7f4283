/*
 * Opens a simulated FX2 device through the system's own libusb classes, the way a camera finds it
 * after power-up. The constructor plugs a boot bridge into the bus, looks up its model, finds its
 * descriptor and opens it, stopping at the first failure with a reason in problem_. The destructor
 * releases the same layers from the device down to the function table.
 */
#include "support/camera/Fx2PowerUpDevice.h"

#include "device/usb/LibUSBDeviceFilterStandard.h"
#include "device/usb/VexaUSBVendorID.h"

namespace VexaTest {

using namespace VexaSim;

Fx2PowerUpDevice::Fx2PowerUpDevice(SimUsbBus& bus, uint16_t productID) : bus_(bus)
{
    // The bridge and board are made before any step that can fail, so the rig can attach its
    // controller and ask for leftovers even when opening failed.
    bridge = std::make_shared<SimFx2BootBridge>(VexaCore::VexaUSBVendorID, productID, false);
    board = std::make_shared<SimFx2Board>(bridge->ViolationSink());
    bridge->SetFunctions(board);
    bridge->SetStrict(true);

    functions_ = std::make_unique<SimLibUSBFunctions>(bus_);
    usb_ = std::make_unique<VexaCore::LibUSBStandard>(functions_->Table());
    if (!usb_->Init(&context_)) {
        Fail("libusb_init failed");
        return;
    }
    deviceId_ = bus_.Plug(bridge);

    char name[100] = {};
    VexaCore::VexaUSBDeviceType type = VexaCore::USBDeviceTypeUnknown;
    if (!VexaCore::LibUSBDeviceFilterStandard().IsAllowed(VexaCore::VexaUSBVendorID, productID,
                                                          name, &type)) {
        Fail("the model table does not know the product ID");
        return;
    }
    libusb_device** list = nullptr;
    if (usb_->GetDeviceList(context_, &list) < 1) {
        Fail("the camera is not listed");
        return;
    }
    libusb_device* pointer = bus_.DevicePointer(deviceId_, context_);
    libusb_device_descriptor descriptor{};
    if (pointer == nullptr || !usb_->GetDeviceDescriptor(pointer, &descriptor)) {
        // The device list is held from here on, so this early exit has to free it as well.
        usb_->FreeDeviceList(list, 1);
        Fail("no descriptor for the camera");
        return;
    }
    device_ = std::make_unique<VexaCore::LibUSBDeviceStandard>(usb_.get(), pointer, descriptor,
                                                               name, type);
    // The list is freed only after the device object was built from a pointer to a listed device.
    usb_->FreeDeviceList(list, 1);
    if (!device_->Open())
        Fail("the camera did not open");
}

Fx2PowerUpDevice::~Fx2PowerUpDevice()
{
    // After an early failure device_ is null, and context_ may be too, so each is checked. The
    // device must close before its context exits, and the function table goes last because usb_
    // was built on it.
    if (device_ != nullptr) {
        device_->Shutdown();
        device_.reset();
    }
    if (context_ != nullptr)
        usb_->Exit(context_);
    usb_->Shutdown();
    usb_.reset();
    functions_.reset();
}

bool Fx2PowerUpDevice::Fail(const std::string& problem)
{
    problem_ = problem;
    return false;
}

std::vector<std::string> Fx2PowerUpDevice::Leftovers() const
{
    std::vector<std::string> left = board->Leftovers();
    if (int bytes = bridge->QueuedReplyBytes(); bytes > 0)
        left.push_back(std::to_string(bytes) + " reply bytes left unread");
    return left;
}

}   // namespace VexaTest
