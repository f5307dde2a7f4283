#include "device/detect/USBDetectorConsole.h"

#include "core/diagnostics/DebugHelper.h"
#include "core/threading/ScopedLock.h"
#include "core/threading/ThreadSleeper.h"
#include "core/threading/ThreadTrigger.h"
#include "core/threading/VexaLock.h"
#include "core/util/StringHelper.h"
#include "device/usb/ILibUSB.h"

namespace VexaCore {

std::atomic<int> USBDetectorConsole::USBChangeCounter{100};

namespace {

constinit std::atomic<bool> g_debug{false};
constinit std::atomic<USBDetectorConsole::Sleeper> g_sleeper{nullptr};

// The hot-plug callback carries no user data; it runs on the thread that pumps the events,
// which is the detector's own thread, and finds that detector's libusb layer here.
thread_local ILibUSB* t_usb = nullptr;

ThreadTrigger& Trigger()
{
    static ThreadTrigger trigger;
    return trigger;
}

VexaLock& DetectorMutex()
{
    static VexaLock mutex;
    return mutex;
}

void Sleep(int ms)
{
    if (USBDetectorConsole::Sleeper sleeper = g_sleeper.load())
        sleeper(ms);
    else
        ThreadSleeper::SleepMS(ms);
}

bool Debug()
{
    return g_debug.load();
}

} // namespace

USBDetectorConsole::USBDetectorConsole(ILibUSB* usb, bool debug)
    : usb_(usb), worker_("USBDetectorConsole", 50)
{
    DebugHelper::App()->WriteLine("USBDetectorConsole");
    g_debug.store(debug);
    running_.store(true);
    USBChangeCounter.store(100);
    Trigger().Open("USBDetectorConsoleThreadTrigger");
    if (!started_)
        started_ = worker_.Start([this] { ThreadProc(); });
}

USBDetectorConsole::~USBDetectorConsole()
{
    Shutdown();
    worker_.Join([this] { Detach(); });
}

void USBDetectorConsole::Shutdown()
{
    running_.store(false);
    Trigger().Set();
    Detach();
}

void USBDetectorConsole::Detach()
{
    std::lock_guard<std::mutex> hold(registrationMutex_);
    if (!registered_)
        return;
    // Deregistering wakes the thread's event wait; libusb keeps the wake if the thread is not
    // waiting yet, so its next wait returns at once.
    usb_->HotPlugCallbackDetach(context_, callbackHandle_);
    registered_ = false;
}

int USBDetectorConsole::ChangeCount()
{
    return USBChangeCounter.load();
}

void USBDetectorConsole::Lock()
{
    DetectorMutex().Lock();
}

void USBDetectorConsole::Unlock()
{
    DetectorMutex().Unlock();
}

bool USBDetectorConsole::WaitForDeviceChanged(int ms)
{
    if (!running_.load())
        return false;
    Trigger().WaitFor(ms);
    return running_.load();
}

USBDetectorConsole::Sleeper USBDetectorConsole::SetSleeper(Sleeper sleeper)
{
    return g_sleeper.exchange(sleeper);
}

void USBDetectorConsole::ThreadProc()
{
    if (Debug()) {
        DebugHelper::App()->WriteLine("Thread_StaticThreadStart");
        DebugHelper::App()->WriteLine("Hello from USB thread");
    }
    t_usb = usb_;
    libusb_context* context = nullptr;
    const bool initialised = usb_->Init(&context);
    const int handle = initialised ? usb_->HotPlugCallbackRegister(context, &HotPlugCallback) : -1;
    if (Debug())
        DebugHelper::App()->WriteLine("USBDetectorConsole: %d %d", initialised ? 1 : 0, handle);
    if (!initialised || handle < 0) {
        // Without events the count never moves; listings then happen only when forced.
        if (initialised)
            usb_->Exit(context);
        t_usb = nullptr;
        return;
    }
    {
        std::lock_guard<std::mutex> hold(registrationMutex_);
        context_ = context;
        callbackHandle_ = handle;
        registered_ = true;
    }
    if (Debug())
        DebugHelper::App()->WriteLine("USB Thread - New");

    // A Shutdown before the registration was stored has cleared the flag before taking the
    // guard, so the loop is skipped; one after it deregisters and so wakes the wait.
    while (running_.load() && worker_.ShouldRun()) {
        int completed = 0;
        usb_->HandleEventsCompleted(context, &completed);
        Trigger().Set();
        Sleep(10);
    }
    Trigger().Set();
    Detach();
    usb_->Exit(context);
    {
        std::lock_guard<std::mutex> hold(registrationMutex_);
        context_ = nullptr;
    }
    t_usb = nullptr;
}

int USBDetectorConsole::HotPlugCallback(libusb_context*, libusb_device* device,
                                        libusb_hotplug_event event, void*)
{
    const bool arrived = event == LIBUSB_HOTPLUG_EVENT_DEVICE_ARRIVED;
    if (!arrived && event != LIBUSB_HOTPLUG_EVENT_DEVICE_LEFT)
        return 0;
    // The description is read before the mutex is taken: while holding it, the callback does
    // nothing but count and log.
    char description[32] = "";
    const bool debug = Debug();
    if (debug && t_usb != nullptr) {
        libusb_device_descriptor descriptor{};
        if (t_usb->GetDeviceDescriptor(device, &descriptor))
            StringHelper::FormatString(description, sizeof description, "VID_%04X&PID_%04X",
                                       descriptor.idVendor, descriptor.idProduct);
    }
    ScopedLock<VexaLock> hold(DetectorMutex());
    if (debug) {
        DebugHelper::App()->WriteLine(arrived ? "Add Device: %s" : "Remove Device: %s", description);
        if (arrived)
            Sleep(1000);
    }
    const int count = USBChangeCounter.fetch_add(1) + 1;
    Trigger().Set();
    if (debug)
        DebugHelper::App()->WriteLine("USB Change %d\r\n", count);
    return 0;
}

} // namespace VexaCore
