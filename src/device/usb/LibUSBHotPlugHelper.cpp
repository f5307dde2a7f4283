#include "device/usb/LibUSBHotPlugHelper.h"

#include <algorithm>
#include <vector>

namespace VexaCore {

namespace {

struct HotPlugDeviceList
{
    std::mutex mutex;
    std::vector<libusb_device*> devices;
};

constinit HotPlugDeviceList g_hotPlugDevices;

} // namespace

int LIBUSB_CALL LibUSBHotPlugCallback(libusb_context* /*context*/, libusb_device* device,
                                      libusb_hotplug_event event, void* /*userData*/)
{
    std::lock_guard<std::mutex> hold(g_hotPlugDevices.mutex);
    std::vector<libusb_device*>& devices = g_hotPlugDevices.devices;
    if (event == LIBUSB_HOTPLUG_EVENT_DEVICE_ARRIVED) {
        devices.push_back(device);
    } else if (event == LIBUSB_HOTPLUG_EVENT_DEVICE_LEFT) {
        auto found = std::find(devices.begin(), devices.end(), device);
        if (found != devices.end())
            devices.erase(found);
    }
    return 0;
}

LibUSBHotPlugHelper::LibUSBHotPlugHelper(ILibUSB* usb)
    : usb_(usb), worker_("LibUSBHotPlugThreadProc", 20)
{
}

LibUSBHotPlugHelper::~LibUSBHotPlugHelper()
{
    // A thread blocked in the event pump is woken by the deregistration (libusb keeps that wake
    // pending when nobody waits yet); one that has not registered yet sees the cleared run flag
    // after registering and leaves.
    worker_.Join([this] { DetachOnce(); });
}

void LibUSBHotPlugHelper::Start(libusb_context* context)
{
    if (started_)
        return;
    context_ = context;
    started_ = worker_.Start([this] { LibUSBHotPlugThreadProc(); });
}

int LibUSBHotPlugHelper::NmrDevices()
{
    std::lock_guard<std::mutex> hold(g_hotPlugDevices.mutex);
    return static_cast<int>(g_hotPlugDevices.devices.size());
}

void LibUSBHotPlugHelper::LibUSBHotPlugThreadProc()
{
    int handle = usb_->HotPlugCallbackRegister(context_, LibUSBHotPlugCallback);
    if (handle < 0)
        return;   // nothing to pump for, and nothing could wake the pump
    {
        std::lock_guard<std::mutex> hold(callbackGuard_);
        callbackHandle_ = handle;
        registered_ = true;
    }
    // Read after publishing the handle: either the destructor sees the handle and deregisters,
    // or this reads the run flag it cleared.
    while (worker_.ShouldRun()) {
        int completed = 0;
        usb_->HandleEventsCompleted(context_, &completed);
        worker_.Wait(100);
    }
    DetachOnce();
}

void LibUSBHotPlugHelper::DetachOnce()
{
    std::lock_guard<std::mutex> hold(callbackGuard_);
    if (!registered_)
        return;
    registered_ = false;
    usb_->HotPlugCallbackDetach(context_, callbackHandle_);
}

} // namespace VexaCore
