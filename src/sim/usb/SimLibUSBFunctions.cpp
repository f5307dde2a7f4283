/*
 * Supplies a table of plain C-style functions that lead to a simulated bus. Such functions have no
 * object to work on, so each one fetches the bus from a single process-wide pointer and forwards
 * its arguments and result without null checks or locks. Constructing a SimLibUSBFunctions sets
 * that pointer and destroying it clears it, so the table works only in between. Using the table
 * outside that span, or constructing a second object within it, ends the process with a message on
 * stderr.
 */
#include "sim/usb/SimLibUSBFunctions.h"

#include <atomic>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>

namespace VexaSim {

namespace {

// Not owned. The atomic makes setting and reading the pointer safe across threads, but does not
// keep the bus alive during a call.
std::atomic<SimUsbBus*> g_bus{nullptr};

// Aborts instead of returning an error, because several of the functions return void and could not
// report a missing bus.
SimUsbBus& Bus()
{
    SimUsbBus* bus = g_bus.load();
    if (bus == nullptr) {
        std::fprintf(stderr, "simulated libusb table used without a bus\n");
        std::abort();
    }
    return *bus;
}

int Init(libusb_context** context)
{
    return Bus().Init(context);
}

void Exit(libusb_context* context)
{
    Bus().Exit(context);
}

int SetOption(libusb_context* context, enum libusb_option option, ...)
{
    int value = 0;
    // The variadic argument may be read only if the caller passed one. The log level comes with an
    // int; for other options nothing is read, since va_arg on an absent argument or one of another
    // type is undefined, and the bus gets 0.
    if (option == LIBUSB_OPTION_LOG_LEVEL) {
        va_list args;
        va_start(args, option);
        value = va_arg(args, int);
        va_end(args);
    }
    return Bus().SetOption(context, option, value);
}

const libusb_version* GetVersion()
{
    return Bus().GetVersion();
}

ssize_t GetDeviceList(libusb_context* context, libusb_device*** list)
{
    return Bus().GetDeviceList(context, list);
}

void FreeDeviceList(libusb_device** list, int unrefDevices)
{
    Bus().FreeDeviceList(list, unrefDevices);
}

int GetDeviceDescriptor(libusb_device* device, libusb_device_descriptor* descriptor)
{
    return Bus().GetDeviceDescriptor(device, descriptor);
}

int Open(libusb_device* device, libusb_device_handle** handle)
{
    return Bus().Open(device, handle);
}

void Close(libusb_device_handle* handle)
{
    Bus().Close(handle);
}

int ResetDevice(libusb_device_handle* handle)
{
    return Bus().ResetDevice(handle);
}

libusb_device* RefDevice(libusb_device* device)
{
    return Bus().RefDevice(device);
}

void UnrefDevice(libusb_device* device)
{
    Bus().UnrefDevice(device);
}

int SetConfiguration(libusb_device_handle* handle, int configuration)
{
    return Bus().SetConfiguration(handle, configuration);
}

int ClaimInterface(libusb_device_handle* handle, int interfaceNumber)
{
    return Bus().ClaimInterface(handle, interfaceNumber);
}

int ReleaseInterface(libusb_device_handle* handle, int interfaceNumber)
{
    return Bus().ReleaseInterface(handle, interfaceNumber);
}

int SetInterfaceAltSetting(libusb_device_handle* handle, int interfaceNumber, int alternate)
{
    return Bus().SetInterfaceAltSetting(handle, interfaceNumber, alternate);
}

int ControlTransfer(libusb_device_handle* handle, uint8_t requestType, uint8_t request,
                    uint16_t value, uint16_t index, unsigned char* data, uint16_t length,
                    unsigned int timeout)
{
    return Bus().ControlTransfer(handle, requestType, request, value, index, data, length,
                                 timeout);
}

int BulkTransfer(libusb_device_handle* handle, unsigned char endpoint, unsigned char* data,
                 int length, int* transferred, unsigned int timeout)
{
    return Bus().BulkTransfer(handle, endpoint, data, length, transferred, timeout);
}

libusb_transfer* AllocTransfer(int isoPackets)
{
    return Bus().AllocTransfer(isoPackets);
}

int SubmitTransfer(libusb_transfer* transfer)
{
    return Bus().SubmitTransfer(transfer);
}

int CancelTransfer(libusb_transfer* transfer)
{
    return Bus().CancelTransfer(transfer);
}

void FreeTransfer(libusb_transfer* transfer)
{
    Bus().FreeTransfer(transfer);
}

// Returns the result code and hands the callback's handle back through callbackHandle, whereas
// SimLibUSB folds both into one int.
int HotplugRegister(libusb_context* context, int events, int flags, int vendorID, int productID,
                    int deviceClass, libusb_hotplug_callback_fn callback, void* userData,
                    libusb_hotplug_callback_handle* callbackHandle)
{
    return Bus().HotplugRegister(context, events, flags, vendorID, productID, deviceClass,
                                 callback, userData, callbackHandle);
}

void HotplugDeregister(libusb_context* context, libusb_hotplug_callback_handle callbackHandle)
{
    Bus().HotplugDeregister(context, callbackHandle);
}

int HandleEventsCompleted(libusb_context* context, int* completed)
{
    return Bus().HandleEventsCompleted(context, completed);
}

// The entries are matched to the fields of LibUSBFunctions by position. Keep this order in step
// with that struct: two neighbours of the same signature, such as ClaimInterface and
// ReleaseInterface, could be swapped without a compile error.
constexpr VexaCore::LibUSBFunctions g_table{
    Init,
    Exit,
    SetOption,
    GetVersion,
    GetDeviceList,
    FreeDeviceList,
    GetDeviceDescriptor,
    Open,
    Close,
    ResetDevice,
    RefDevice,
    UnrefDevice,
    SetConfiguration,
    ClaimInterface,
    ReleaseInterface,
    SetInterfaceAltSetting,
    ControlTransfer,
    BulkTransfer,
    AllocTransfer,
    SubmitTransfer,
    CancelTransfer,
    FreeTransfer,
    HotplugRegister,
    HotplugDeregister,
    HandleEventsCompleted,
};

} // namespace

SimLibUSBFunctions::SimLibUSBFunctions(SimUsbBus& bus)
{
    SimUsbBus* expected = nullptr;
    // Tests for null and stores the bus in one atomic step, so of two threads constructing at once
    // only one succeeds and the other aborts.
    if (!g_bus.compare_exchange_strong(expected, &bus)) {
        std::fprintf(stderr, "a second simulated libusb table while one is alive\n");
        std::abort();
    }
}

SimLibUSBFunctions::~SimLibUSBFunctions()
{
    // Frees the slot for a later instance. It does not wait for calls in progress, so stop the
    // threads that use the table first.
    g_bus.store(nullptr);
}

const VexaCore::LibUSBFunctions& SimLibUSBFunctions::Table() const
{
    // The table is a static constant, so the reference itself stays valid after this object is
    // gone, but calls through it then abort.
    return g_table;
}

} // namespace VexaSim
