#pragma once

#include <atomic>
#include <mutex>

#include <libusb.h>

#include "VexaExport.h"
#include "core/threading/VexaWorker.h"
#include "device/detect/IUSBDetector.h"

namespace VexaCore {

class ILibUSB;

// Counts USB arrivals and removals from libusb hot-plug events, on a thread of its own with a
// libusb context of its own. The count, the wake-up trigger and the detector mutex are
// process-wide: every detector constructor resets the count to 100 (so that a lister's first
// comparison, against -1, lists), and every counted event adds one and sets the trigger.
// Nothing is called back; the managers see the new count at their next cycle.
//
// The host owns the detector and keeps the ILibUSB (borrowed) alive longer. The debug flag of
// the last detector built gates every log line of the thread and the hot-plug callback.
class VEXA_API USBDetectorConsole : public IUSBDetector
{
public:
    using Sleeper = void (*)(int ms);

    USBDetectorConsole(ILibUSB* usb, bool debug);
    // Shuts down and waits for the thread, however long it takes.
    ~USBDetectorConsole() override;
    USBDetectorConsole(const USBDetectorConsole&) = delete;
    USBDetectorConsole& operator=(const USBDetectorConsole&) = delete;

    // Stops counting: clears the running flag, sets the trigger and wakes the thread's event
    // wait by deregistering its hot-plug callback.
    void Shutdown() override;
    int ChangeCount() override;
    void Lock() override;
    void Unlock() override;

    // Waits up to ms milliseconds (negative: no limit) for the trigger; false at once when not
    // running, else the running flag after the wait.
    bool WaitForDeviceChanged(int ms);

    // The process-wide count of device changes.
    static std::atomic<int> USBChangeCounter;

    // Test seam: where the thread's waits (10 ms per pass, 1000 ms after a logged arrival) go;
    // null restores real sleeps. Answers the previous sleeper.
    static Sleeper SetSleeper(Sleeper sleeper);

private:
    void ThreadProc();
    void Detach();
    static int HotPlugCallback(libusb_context* context, libusb_device* device,
                               libusb_hotplug_event event, void* userData);

    ILibUSB* usb_;
    std::atomic<bool> running_{false};
    bool started_ = false;
    // Guards the live registration, so that Shutdown deregisters only a callback that the
    // thread registered and has not yet deregistered itself.
    std::mutex registrationMutex_;
    libusb_context* context_ = nullptr;
    int callbackHandle_ = -1;
    bool registered_ = false;
    VexaWorker worker_;
};

} // namespace VexaCore
