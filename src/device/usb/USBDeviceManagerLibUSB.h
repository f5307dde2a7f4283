#pragma once

#include <libusb.h>

#include "VexaExport.h"
#include "core/containers/VexaList.h"
#include "device/usb/IUSBDeviceManager.h"

namespace VexaCore {

class ILibUSB;
class IUSBDetector;
class IUSBDeviceClientFactory;
class IUSBIDCounter;
class USBDeviceLibUSB;

// The exported USB device layer's manager. While enabled, each Cycle after a move of the USB
// change detector's count lists the libusb devices on a context of its own, asks the host's
// factory which it wants, opens those as USBDeviceLibUSB with the next id, hands them to the
// factory and reports vanished ones back to it; it logs each device's fate.
//
// A vanished device is shut down at once (handle closed, reference released) and kept, so a
// host thread still holding its pointer gets false, until the manager is destroyed. A listing
// that fails changes nothing and is tried again at the next Cycle. Owns its devices and its
// libusb context; borrows the libusb layer, the detector, the id counter and the factory. No
// lock: the host calls it from one thread at a time.
class VEXA_API USBDeviceManagerLibUSB : public IUSBDeviceManager
{
public:
    // Makes the libusb context; a failed Init leaves none, and such a manager lists nothing.
    USBDeviceManagerLibUSB(ILibUSB* usb, IUSBDetector* detector, IUSBIDCounter* counter,
                           IUSBDeviceClientFactory* factory);
    // Shuts down and deletes every device without telling the factory, then ends the context.
    ~USBDeviceManagerLibUSB();
    USBDeviceManagerLibUSB(const USBDeviceManagerLibUSB&) = delete;
    USBDeviceManagerLibUSB& operator=(const USBDeviceManagerLibUSB&) = delete;

    void Cycle() override;
    // Off at construction: Cycle does nothing until enabled.
    void Enable(bool enabled) { enabled_ = enabled; }

private:
    void ListDevice(int index, libusb_device* raw);
    void LogKept() const;

    ILibUSB* usb_;
    IUSBDetector* detector_;
    IUSBIDCounter* counter_;
    IUSBDeviceClientFactory* factory_;
    bool enabled_ = false;
    int lastChangeCount_;
    VexaList<USBDeviceLibUSB*> devices_;
    VexaList<USBDeviceLibUSB*> removed_;   // shut down, deleted with the manager
    libusb_context* context_ = nullptr;
    libusb_device** list_ = nullptr;
};

} // namespace VexaCore
