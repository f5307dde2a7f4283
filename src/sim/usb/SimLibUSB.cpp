/*
 * Forwards libusb-style calls to a simulated bus and converts the bus's result codes into the
 * bool, count or pointer answers of the interface. Null arguments are mostly settled here, before
 * the bus is reached: some calls refuse them, while clean-up calls accept them as nothing to do.
 * Synchronous control and bulk transfers first take a mutex looked up by handle, so they run one
 * at a time per device handle. Asynchronous transfers take no such lock: they are filled in,
 * submitted and then completed through event handling.
 */
#include "sim/usb/SimLibUSB.h"

namespace VexaSim {

SimLibUSB::SimLibUSB(SimUsbBus& bus) : bus_(bus)
{
}

SimLibUSB::~SimLibUSB() = default;

bool SimLibUSB::Init(libusb_context** context)
{
    if (bus_.Init(context) != LIBUSB_SUCCESS)
        return false;
    // Set only after a successful Init, because *context holds a usable context only from then on.
    bus_.SetOption(*context, LIBUSB_OPTION_LOG_LEVEL, 0);
    return true;
}

bool SimLibUSB::Exit(libusb_context* context)
{
    bus_.Exit(context);
    return true;
}

bool SimLibUSB::SetLogLevel(libusb_context** context, int level)
{
    // The pointer is dereferenced below, so null is refused. The bus's own result is not passed
    // on: true means only that the option was handed over.
    if (context == nullptr)
        return false;
    bus_.SetOption(*context, LIBUSB_OPTION_LOG_LEVEL, level);
    return true;
}

void SimLibUSB::SetAllowDebugPrint(bool allow)
{
    allowDebugPrint_.store(allow);
}

int64_t SimLibUSB::GetDeviceList(libusb_context* context, libusb_device*** list)
{
    // The return value is a count when it is not negative, so a refusal has to be a negative
    // libusb code rather than 0, which would read as an empty list.
    if (list == nullptr)
        return LIBUSB_ERROR_INVALID_PARAM;
    return bus_.GetDeviceList(context, list);
}

bool SimLibUSB::FreeDeviceList(libusb_device** list, int unrefDevices)
{
    bus_.FreeDeviceList(list, unrefDevices);
    return true;
}

bool SimLibUSB::GetDeviceDescriptor(libusb_device* device, libusb_device_descriptor* descriptor)
{
    // The null tests come first and short-circuit, so the bus is not called with a null pointer.
    return device != nullptr && descriptor != nullptr &&
           bus_.GetDeviceDescriptor(device, descriptor) == LIBUSB_SUCCESS;
}

bool SimLibUSB::Open(libusb_device* device, libusb_device_handle** handle)
{
    return device != nullptr && handle != nullptr && bus_.Open(device, handle) == LIBUSB_SUCCESS;
}

bool SimLibUSB::Close(libusb_device_handle* handle)
{
    // Closing a null handle counts as done, so clean-up code can call this without testing the
    // handle first.
    if (handle != nullptr)
        bus_.Close(handle);
    return true;
}

bool SimLibUSB::Reset(libusb_device_handle* handle)
{
    // The bus's result is dropped, so true does not tell the caller that the device was really
    // reset.
    if (handle != nullptr)
        bus_.ResetDevice(handle);
    return true;
}

libusb_device* SimLibUSB::RefDevice(libusb_device* device)
{
    return device == nullptr ? nullptr : bus_.RefDevice(device);
}

bool SimLibUSB::UnrefDevice(libusb_device* device)
{
    if (device != nullptr)
        bus_.UnrefDevice(device);
    return true;
}

bool SimLibUSB::SetConfiguration(libusb_device_handle* handle, int configuration)
{
    if (handle == nullptr)
        return false;
    // Unlike ClaimInterface, only a null handle gives false; a result code from the bus is
    // ignored.
    bus_.SetConfiguration(handle, configuration);
    return true;
}

bool SimLibUSB::ClaimInterface(libusb_device_handle* handle, int interfaceNumber)
{
    return handle != nullptr && bus_.ClaimInterface(handle, interfaceNumber) == LIBUSB_SUCCESS;
}

bool SimLibUSB::ReleaseInterface(libusb_device_handle* handle, int interfaceNumber)
{
    return handle != nullptr && bus_.ReleaseInterface(handle, interfaceNumber) == LIBUSB_SUCCESS;
}

bool SimLibUSB::SetInterfaceAltSetting(libusb_device_handle* handle, int interfaceNumber,
                                       int alternateSetting)
{
    return handle != nullptr && bus_.SetInterfaceAltSetting(handle, interfaceNumber,
                                                            alternateSetting) == LIBUSB_SUCCESS;
}

int SimLibUSB::ControlTransfer(libusb_device_handle* handle, uint8_t requestType,
                               uint8_t request, uint16_t value, uint16_t index,
                               unsigned char* data, uint16_t length, uint32_t timeout)
{
    // Tested before the lock is taken, since TransferLock would otherwise add a table entry for
    // the null handle.
    if (handle == nullptr)
        return LIBUSB_ERROR_INVALID_PARAM;
    // Held until the bus returns, so a bulk transfer on the same handle waits for this one, up to
    // its timeout. The mutex is not recursive: code called from inside the transfer must not start
    // another one on this handle from the same thread.
    std::lock_guard<std::mutex> hold(TransferLock(handle));
    return bus_.ControlTransfer(handle, requestType, request, value, index, data, length,
                                timeout);
}

bool SimLibUSB::BulkTransfer(libusb_device_handle* handle, uint8_t endpoint, unsigned char* data,
                             int length, int& transferred, uint32_t timeout)
{
    // Cleared before the null test, so a refused call leaves 0 and not the caller's old number.
    transferred = 0;
    if (handle == nullptr)
        return false;
    std::lock_guard<std::mutex> hold(TransferLock(handle));
    return bus_.BulkTransfer(handle, endpoint, data, length, &transferred, timeout) ==
           LIBUSB_SUCCESS;
}

int SimLibUSB::BulkWrite(libusb_device_handle* handle, int endpoint, int length,
                         unsigned char* data, int timeout)
{
    int transferred = 0;
    // BulkTransfer takes the handle's lock, so taking it here as well would deadlock. A failure
    // gives -1 even if some bytes went out. The cast turns a timeout of -1 into 4294967295 ms.
    if (!BulkTransfer(handle, static_cast<uint8_t>(endpoint), data, length, transferred,
                      static_cast<uint32_t>(timeout)))
        return -1;
    return transferred;
}

bool SimLibUSB::BulkRead(libusb_device_handle* handle, int endpoint, int& length,
                         unsigned char* data, int timeout)
{
    int transferred = 0;
    return BulkTransfer(handle, static_cast<uint8_t>(endpoint), data, length, transferred,
                        static_cast<uint32_t>(timeout));
}

void SimLibUSB::FillInteruptTransfer(libusb_transfer* transfer, libusb_device_handle* handle,
                                     uint8_t endpoint, unsigned char* buffer, int length,
                                     libusb_transfer_cb_fn callback, void* userData,
                                     uint32_t timeout)
{
    // The libusb helper only fills in fields of the transfer struct; the bus learns of the
    // transfer when it is submitted.
    libusb_fill_interrupt_transfer(transfer, handle, endpoint, buffer, length, callback,
                                   userData, timeout);
}

void SimLibUSB::FillBulkTransfer(libusb_transfer* transfer, libusb_device_handle* handle,
                                 uint8_t endpoint, unsigned char* buffer, int length,
                                 libusb_transfer_cb_fn callback, void* userData,
                                 uint32_t timeout)
{
    libusb_fill_bulk_transfer(transfer, handle, endpoint, buffer, length, callback, userData,
                              timeout);
}

libusb_transfer* SimLibUSB::AllocTransfer(int isoPackets)
{
    return bus_.AllocTransfer(isoPackets);
}

int SimLibUSB::SubmitTransfer(libusb_transfer* transfer)
{
    // Goes straight to the bus without the handle's lock, so a submitted transfer can overlap a
    // synchronous one on the same handle.
    return bus_.SubmitTransfer(transfer);
}

int SimLibUSB::CancelTransfer(libusb_transfer* transfer)
{
    return bus_.CancelTransfer(transfer);
}

void SimLibUSB::FreeTransfer(libusb_transfer* transfer)
{
    bus_.FreeTransfer(transfer);
}

VexaCore::LibUSBError SimLibUSB::GetLastError()
{
    return VexaCore::LibUSBErrorSuccess;
}

int SimLibUSB::HotPlugCallbackRegister(libusb_context* context,
                                       libusb_hotplug_callback_fn callback)
{
    libusb_hotplug_callback_handle handle = 0;
    // Asks for arrivals and departures of devices with any vendor, product and class. The callback
    // receives null as its user data, so it cannot find its owner through that argument.
    int result = bus_.HotplugRegister(
        context, LIBUSB_HOTPLUG_EVENT_DEVICE_ARRIVED | LIBUSB_HOTPLUG_EVENT_DEVICE_LEFT, 0,
        LIBUSB_HOTPLUG_MATCH_ANY, LIBUSB_HOTPLUG_MATCH_ANY, LIBUSB_HOTPLUG_MATCH_ANY, callback,
        nullptr, &handle);
    // One int carries both outcomes: libusb callback handles are positive and its error codes
    // negative, so the caller tells them apart by sign.
    return result == LIBUSB_SUCCESS ? handle : result;
}

int SimLibUSB::HotPlugCallbackDetach(libusb_context* context, int callbackHandle)
{
    bus_.HotplugDeregister(context, callbackHandle);
    return 0;
}

int SimLibUSB::HandleEventsCompleted(libusb_context* context, int* completed)
{
    return bus_.HandleEventsCompleted(context, completed);
}

std::mutex& SimLibUSB::TransferLock(libusb_device_handle* handle)
{
    // Covers only the lookup and is released on return, before the caller locks the handle's
    // mutex, so a slow transfer on one handle does not hold up the others.
    std::lock_guard<std::mutex> hold(tableMutex_);
    // Indexing adds an empty entry for a new handle, which is filled just below. Entries are not
    // erased, even on Close, so the returned reference lasts as long as this object, and a handle
    // address that is used again gets the same mutex.
    std::unique_ptr<std::mutex>& lock = transferLocks_[handle];
    if (!lock)
        lock = std::make_unique<std::mutex>();
    return *lock;
}

} // namespace VexaSim
