#pragma once

#include <mutex>

#include <libusb.h>

#include "VexaExport.h"
#include "core/threading/VexaWorker.h"
#include "device/usb/ILibUSB.h"

namespace VexaCore {

// The hot-plug callback the helper registers: keeps the process-wide hot-plug device list (an
// arrival appends the device, a removal takes out its first occurrence) and stays registered.
// The devices are recorded, not referenced; nothing reads them but the count.
VEXA_API int LIBUSB_CALL LibUSBHotPlugCallback(libusb_context* context, libusb_device* device,
                                               libusb_hotplug_event event, void* userData);

// Pumps libusb hot-plug events on a thread of its own, for hosts that want them; nothing inside
// the system starts one. Borrows the ILibUSB and the context given to Start; owns its thread,
// which it stops and waits for in its destructor.
class VEXA_API LibUSBHotPlugHelper
{
public:
    explicit LibUSBHotPlugHelper(ILibUSB* usb);
    // Wakes the thread by deregistering its callback and waits for it, however long it takes.
    ~LibUSBHotPlugHelper();
    LibUSBHotPlugHelper(const LibUSBHotPlugHelper&) = delete;
    LibUSBHotPlugHelper& operator=(const LibUSBHotPlugHelper&) = delete;

    // The first call stores the context and starts the thread; later calls start nothing.
    void Start(libusb_context* context);

    // Number of devices in the process-wide hot-plug device list.
    static int NmrDevices();

private:
    void LibUSBHotPlugThreadProc();
    // Deregisters the callback once, whoever comes first: the destructor waking the thread or
    // the thread leaving on its own.
    void DetachOnce();

    ILibUSB* usb_;
    libusb_context* context_ = nullptr;
    bool started_ = false;

    std::mutex callbackGuard_;   // over the two fields below
    int callbackHandle_ = -1;    // valid while registered
    bool registered_ = false;

    VexaWorker worker_;          // last: its thread uses the members above
};

} // namespace VexaCore
