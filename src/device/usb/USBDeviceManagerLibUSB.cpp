/*
 * Keeps the list of open devices in step with what libusb reports, by mark and sweep. Cycle clears
 * the present mark of the known devices, ListDevice sets it again or creates an entry for a newly
 * listed device, and whatever stays unmarked moves from devices_ to removed_. A null context_
 * turns Cycle into a no-op. The saved change count moves only after a complete pass, so a failed
 * listing is repeated.
 */
#include "device/usb/USBDeviceManagerLibUSB.h"

#include "core/diagnostics/DebugHelper.h"
#include "device/detect/IUSBDetector.h"
#include "device/usb/ILibUSB.h"
#include "device/usb/IUSBDeviceClientFactory.h"
#include "device/usb/IUSBIDCounter.h"
#include "device/usb/USBDeviceLibUSB.h"

namespace VexaCore {

namespace {
constexpr int kNameSize = 100;
}

USBDeviceManagerLibUSB::USBDeviceManagerLibUSB(ILibUSB* usb, IUSBDetector* detector,
                                               IUSBIDCounter* counter,
                                               IUSBDeviceClientFactory* factory)
    : usb_(usb),
      detector_(detector),
      counter_(counter),
      factory_(factory),
      // One behind the detector, so that the first enabled Cycle lists.
      lastChangeCount_(detector->ChangeCount() - 1)
{
    if (!usb_->Init(&context_))
        context_ = nullptr;
}

USBDeviceManagerLibUSB::~USBDeviceManagerLibUSB()
{
    // Devices go before the context, since libusb wants handles closed and references dropped
    // before its exit. Those in removed_ were already shut down by Cycle.
    for (int i = 0; i < devices_.Count(); ++i) {
        devices_.Get(i)->Shutdown();
        delete devices_.Get(i);
    }
    for (int i = 0; i < removed_.Count(); ++i)
        delete removed_.Get(i);
    devices_.Clear();
    removed_.Clear();
    if (context_ != nullptr)
        usb_->Exit(context_);
    context_ = nullptr;
}

void USBDeviceManagerLibUSB::Cycle()
{
    if (!enabled_ || context_ == nullptr)
        return;
    // The count is read before the listing, so that a change counted while it runs makes the
    // next Cycle list again.
    const int changeCount = detector_->ChangeCount();
    if (changeCount == lastChangeCount_)
        return;

    // A listing that fails tells nothing about the devices: keep them all and the old count.
    const int64_t count = usb_->GetDeviceList(context_, &list_);
    if (count < 0) {
        DebugHelper::App()->WriteLine("LibUSB GetDeviceList Failed: %d", static_cast<int>(count));
        list_ = nullptr;
        return;
    }
    for (int i = 0; i < devices_.Count(); ++i)
        devices_.Get(i)->SetPresent(false);
    DebugHelper::App()->WriteLine("USBDeviceManagerLibUSB::Cycle - %d Device(s)",
                                  static_cast<int>(count));
    for (int64_t i = 0; i < count; ++i)
        ListDevice(static_cast<int>(i), list_[i]);
    // The 1 also drops the list's own reference on each device; a kept device lives on by the
    // reference it holds itself.
    usb_->FreeDeviceList(list_, 1);
    list_ = nullptr;

    // Runs backwards, so that RemoveAt shifts only entries already visited.
    for (int i = devices_.Count() - 1; i >= 0; --i) {
        USBDeviceLibUSB* device = devices_.Get(i);
        if (device->IsPresent())
            continue;
        // The factory is told before Shutdown runs, and the object is then parked rather than
        // deleted.
        factory_->RemoveDevice(device);
        device->Shutdown();
        devices_.RemoveAt(i);
        removed_.Add(device);
    }
    LogKept();
    // Saved even if some device could not be created: that one is not tried again until the count
    // moves once more.
    lastChangeCount_ = changeCount;
}

void USBDeviceManagerLibUSB::ListDevice(int index, libusb_device* raw)
{
    libusb_device_descriptor descriptor{};
    if (!usb_->GetDeviceDescriptor(raw, &descriptor))
        return;
    const int vid = descriptor.idVendor;
    const int pid = descriptor.idProduct;
    char name[kNameSize] = {};
    const bool allowed = factory_->IsAllowed(vid, pid, name);
    name[kNameSize - 1] = '\0';
    const IVexaDebug* log = DebugHelper::App();
    // This check comes before the search, so a known device that the factory no longer allows
    // stays unmarked and Cycle removes it.
    if (!allowed) {
        log->WriteLine("\t%d NotAllowed %X %X %s", index, vid, pid, name);
        return;
    }
    for (int k = 0; k < devices_.Count(); ++k) {
        USBDeviceLibUSB* known = devices_.Get(k);
        // Comparing addresses is enough: the known device holds a reference, so libusb cannot
        // reuse its address for another one.
        if (known->LibUSBDevice() == raw) {
            log->WriteLine("\t%d AlreadyInList %X %X %s", index, vid, pid, name);
            known->SetPresent(true);
            return;
        }
    }
    // The id is taken before the device is known to work, so a failure leaves a gap: 1, then 3 if
    // the second fails.
    auto* device = new USBDeviceLibUSB(usb_, raw, descriptor, name, counter_->GetNextID());
    if (!device->IsInit()) {
        delete device;
        log->WriteLine("\t%d Could Not Create %X %X %s", index, vid, pid, name);
        return;
    }
    if (factory_->AddDevice(device)) {
        devices_.Add(device);
        log->WriteLine("\t%d Created %X %X %s", index, vid, pid, name);
        return;
    }
    delete device;
    log->WriteLine("\t%d Not Created %X %X %s", index, vid, pid, name);
}

void USBDeviceManagerLibUSB::LogKept() const
{
    const IVexaDebug* log = DebugHelper::App();
    log->WriteLine("There are %d libusb device(s)", devices_.Count());
    for (int i = 0; i < devices_.Count(); ++i) {
        USBDeviceLibUSB* device = devices_.Get(i);
        log->WriteLine("\t%d\t%s\t%X\t%X", device->DeviceID(), device->Name(), device->VID(),
                       device->PID());
    }
}

} // namespace VexaCore
