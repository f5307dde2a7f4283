#include "device/usb/LibUSBDeviceListerWindows.h"

#include <memory>
#include <vector>

#include "core/diagnostics/DebugHelper.h"
#include "device/detect/IUSBDetector.h"
#include "device/usb/ILibUSB.h"
#include "device/usb/ILibUSBDeviceFilter.h"
#include "device/usb/LibUSBDeviceStandard.h"

namespace VexaCore {

LibUSBDeviceListerWindows::LibUSBDeviceListerWindows(IUSBDetector* detector, ILibUSB* usb,
                                                     ILibUSBDeviceFilter* filter, bool dropClosed)
    : detector_(detector), usb_(usb), filter_(filter), dropClosed_(dropClosed)
{
}

LibUSBDeviceListerWindows::~LibUSBDeviceListerWindows()
{
    Shutdown();
    if (context_ != nullptr) {
        usb_->Exit(context_);
        context_ = nullptr;
    }
}

bool LibUSBDeviceListerWindows::NeedsRefresh()
{
    return detector_->ChangeCount() != lastChangeCount_;
}

IVexaList<ILibUSBDevice*>* LibUSBDeviceListerWindows::ObtainDevices()
{
    if (!initialised_) {
        // A failed Init leaves no context; such a lister finds no devices and never retries.
        if (!usb_->Init(&context_))
            context_ = nullptr;
        initialised_ = true;
    }
    // The count is read before the listing: a change counted while it runs (a booted FX3
    // device that leaves and returns, for one) then still makes the next cycle list again.
    const int changeCount = detector_->ChangeCount();
    if (context_ == nullptr) {
        lastChangeCount_ = changeCount;
        present_.Clear();
        return &present_;
    }

    // A listing that fails tells nothing about the devices: keep every one and the old count,
    // so that the next cycle tries again.
    libusb_device** list = nullptr;
    const int64_t count = usb_->GetDeviceList(context_, &list);
    if (count < 0) {
        DebugHelper::App()->WriteLine("LibUSB GetDeviceList Failed: %d", static_cast<int>(count));
        return &present_;
    }
    list_ = list;

    for (int i = known_.Count() - 1; i >= 0; --i) {
        LibUSBDeviceStandard* device = known_.Get(i);
        device->SetIsPresent(false);
        if (dropClosed_ && !device->IsOpen()) {
            device->Shutdown();
            known_.RemoveAt(i);
            vanished_.Add(device);
        }
    }

    for (int64_t i = 0; i < count; ++i)
        ListDevice(list_[i]);

    present_.Clear();
    std::vector<ILibUSBDevice*> present;
    for (int i = known_.Count() - 1; i >= 0; --i) {
        LibUSBDeviceStandard* device = known_.Get(i);
        if (device->IsPresent()) {
            present.push_back(device);
        } else {
            known_.RemoveAt(i);
            vanished_.Add(device);
        }
    }
    for (auto it = present.rbegin(); it != present.rend(); ++it)
        present_.Add(*it);

    lastChangeCount_ = changeCount;
    return &present_;
}

void LibUSBDeviceListerWindows::ListDevice(libusb_device* raw)
{
    libusb_device_descriptor descriptor{};
    if (!usb_->GetDeviceDescriptor(raw, &descriptor))
        return;
    DebugHelper::App()->WriteLine("LibUSBDevice %d %d", descriptor.idVendor, descriptor.idProduct);
    char name[100] = "";
    VexaUSBDeviceType type = USBDeviceTypeUnknown;
    if (!filter_->IsAllowed(descriptor.idVendor, descriptor.idProduct, name, &type)) {
        DebugHelper::App()->WriteLine("    Not Allowed");
        return;
    }
    DebugHelper::App()->WriteLine("    Allowed");
    for (int k = 0; k < known_.Count(); ++k) {
        LibUSBDeviceStandard* device = known_.Get(k);
        if (device->Device() == raw) {
            device->SetIsPresent(true);
            device->UpdateDevice(raw);
            return;
        }
    }
    auto* device = new LibUSBDeviceStandard(usb_, raw, descriptor, name, type);
    if (type != USBDeviceTypeFX3) {
        known_.Add(device);
        return;
    }
    // An FX3-class device without firmware gets its boot image and is dropped: it leaves the
    // bus and comes back under its firmware as a new device, which a later listing finds.
    device->Open();
    if (fx3Manager_.HasFX3Firmware(device)) {
        known_.Add(device);
        device->Close();
        return;
    }
    fx3Manager_.AddDevice(device);
    ShutdownAndDelete(device);
}

void LibUSBDeviceListerWindows::FreeDevices()
{
    if (list_ == nullptr)
        return;
    for (int i = 0; i < vanished_.Count(); ++i)
        ShutdownAndDelete(vanished_.Get(i));
    vanished_.Clear();
    usb_->FreeDeviceList(list_, 1);
    list_ = nullptr;
}

void LibUSBDeviceListerWindows::Shutdown()
{
    for (int i = 0; i < known_.Count(); ++i)
        ShutdownAndDelete(known_.Get(i));
    for (int i = 0; i < vanished_.Count(); ++i)
        ShutdownAndDelete(vanished_.Get(i));
    known_.Clear();
    vanished_.Clear();
    // The present list only borrows known devices.
    present_.Clear();
    if (list_ != nullptr) {
        usb_->FreeDeviceList(list_, 1);
        list_ = nullptr;
    }
}

void LibUSBDeviceListerWindows::ShutdownAndDelete(LibUSBDeviceStandard* device)
{
    device->Shutdown();
    // Every object here was made by this lister as exactly a LibUSBDeviceStandard.
    std::default_delete<LibUSBDeviceStandard>()(device);
}

} // namespace VexaCore
