#pragma once

#include <libusb.h>

#include "VexaExport.h"
#include "core/containers/VexaList.h"
#include "device/firmware/FX3DeviceManager.h"
#include "device/usb/ILibUSBDeviceLister.h"

namespace VexaCore {

class IUSBDetector;
class ILibUSB;
class ILibUSBDevice;
class ILibUSBDeviceFilter;
class LibUSBDeviceStandard;

// Lists the libusb devices that the model table allows, on a libusb context of its own made at
// the first listing. It keeps one LibUSBDeviceStandard per device across listings (a device
// keeps its object while it stays attached; a re-plugged one is a new libusb_device and gets a
// new object), boots FX3-class devices that lack their firmware through its own
// FX3DeviceManager (they come back later as new devices), and deletes a vanished device only in
// FreeDevices, after the manager has told its listeners.
//
// Owns its device objects and its libusb context; borrows the detector, the libusb layer and
// the filter. No lock: its callers serialise it.
class VEXA_API LibUSBDeviceListerWindows : public ILibUSBDeviceLister
{
public:
    // With dropClosed, a known device that is not open is dropped at each listing and made
    // afresh if still attached (the facade passes false).
    LibUSBDeviceListerWindows(IUSBDetector* detector, ILibUSB* usb, ILibUSBDeviceFilter* filter,
                              bool dropClosed);
    // Shuts down every device, then ends the libusb context.
    ~LibUSBDeviceListerWindows();
    LibUSBDeviceListerWindows(const LibUSBDeviceListerWindows&) = delete;
    LibUSBDeviceListerWindows& operator=(const LibUSBDeviceListerWindows&) = delete;

    bool NeedsRefresh() override;
    IVexaList<ILibUSBDevice*>* ObtainDevices() override;
    void FreeDevices() override;

    // Closes and releases every device, deletes them and frees a held device list.
    void Shutdown();

    FX3DeviceManager& Fx3Manager() { return fx3Manager_; }

private:
    void ListDevice(libusb_device* device);
    void ShutdownAndDelete(LibUSBDeviceStandard* device);

    bool initialised_ = false;
    int lastChangeCount_ = -1;
    IUSBDetector* detector_;
    ILibUSB* usb_;
    ILibUSBDeviceFilter* filter_;
    bool dropClosed_;
    VexaList<LibUSBDeviceStandard*> known_;
    VexaList<LibUSBDeviceStandard*> vanished_;
    VexaList<ILibUSBDevice*> present_;
    libusb_device** list_ = nullptr;
    libusb_context* context_ = nullptr;
    FX3DeviceManager fx3Manager_;
};

} // namespace VexaCore
