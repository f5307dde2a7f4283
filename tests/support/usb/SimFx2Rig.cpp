/*
 * Builds the USB stack from the simulated bridge up to an opened device, and takes it down in
 * reverse. Set-up problems are stored rather than thrown, so the owner has to check Ready before
 * using Device. Reconnect closes the device, replugs the same bridge and runs Open again on the
 * same context.
 */
#include "support/usb/SimFx2Rig.h"

#include "device/usb/VexaUSBDeviceType.h"
#include "device/usb/VexaUSBVendorID.h"

namespace VexaTest {

using namespace VexaSim;

SimFx2Rig::SimFx2Rig(SimUsbBus& bus, uint16_t bcdUSB) : bus_(bus)
{
    bridge = std::make_shared<SimFx2Bridge>(VexaCore::VexaUSBVendorID, 0x1F10);
    board = std::make_shared<SimFx2Board>(bridge->ViolationSink());
    bridge->SetFunctions(board);
    bridge->SetStrict(true);

    functions_ = std::make_unique<SimLibUSBFunctions>(bus_);
    usb_ = std::make_unique<VexaCore::LibUSBStandard>(functions_->Table());
    if (!usb_->Init(&context_)) {
        Fail("libusb_init failed");
        return;
    }
    // Set before plugging, so the bridge already carries this release number when it joins the
    // bus.
    bridge->SetBcdUSB(bcdUSB);
    deviceId_ = bus_.Plug(bridge);
    Open(bcdUSB);
}

SimFx2Rig::~SimFx2Rig()
{
    // The device goes before its context, and the context before the library object and the
    // function table beneath it. context_ is still null when Init failed without giving one.
    Close();
    if (context_ != nullptr)
        usb_->Exit(context_);
    usb_->Shutdown();
    usb_.reset();
    functions_.reset();
}

bool SimFx2Rig::Fail(const std::string& problem)
{
    problem_ = problem;
    return false;
}

bool SimFx2Rig::Open(uint16_t bcdUSB)
{
    bridge->SetBcdUSB(bcdUSB);
    libusb_device** list = nullptr;
    if (usb_->GetDeviceList(context_, &list) < 1)
        return Fail("the bridge is not listed");
    libusb_device* pointer = bus_.DevicePointer(deviceId_, context_);
    libusb_device_descriptor descriptor{};
    if (pointer == nullptr || !usb_->GetDeviceDescriptor(pointer, &descriptor)) {
        usb_->FreeDeviceList(list, 1);
        return Fail("no descriptor for the bridge");
    }
    device_ = std::make_unique<VexaCore::LibUSBDeviceStandard>(
        usb_.get(), pointer, descriptor, "FX2 test camera", VexaCore::USBDeviceTypeVym);
    // Freeing with 1 also drops the list's device references, so it waits until the device object
    // has been built from pointer.
    usb_->FreeDeviceList(list, 1);

    // The order matters: libusb needs an open handle to claim an interface, and a claimed
    // interface to change its alternate setting. The first failure skips the rest.
    if (!device_->Open() || !device_->ClaimInterface(0) || !device_->SetInterfaceAltSetting(0, 1))
        return Fail("the bridge did not open");
    return true;
}

void SimFx2Rig::Close()
{
    if (device_ != nullptr) {
        device_->Shutdown();
        device_.reset();
    }
}

bool SimFx2Rig::Reconnect(uint16_t bcdUSB)
{
    Close();
    bridge->SetBcdUSB(bcdUSB);
    bus_.Replug(deviceId_);
    // Drops an earlier failure so that Ready reports on this attempt.
    problem_.clear();
    return Open(bcdUSB);
}

std::vector<std::string> SimFx2Rig::Leftovers() const
{
    std::vector<std::string> left = board->Leftovers();
    if (int bytes = bridge->QueuedReplyBytes(); bytes > 0)
        left.push_back(std::to_string(bytes) + " reply bytes left unread");
    return left;
}

} // namespace VexaTest
