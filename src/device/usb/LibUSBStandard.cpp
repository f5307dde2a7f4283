/*
 * Passes USB calls on to a table of libusb functions, with argument checks, locking and optional
 * debug lines around them. Calls on the bus or on device state run under the library lock. Control
 * and bulk transfers use it just to look up the lock record of their handle, let it go, and then
 * run under the record's own lock. BulkWrite and BulkRead both end in BulkTransfer, which can also
 * trace its steps with a watch kept per thread. Lock records gather in a table until Shutdown or
 * the destructor empties it.
 */
#include "device/usb/LibUSBStandard.h"

#include <cstdint>

#include "core/diagnostics/DebugHelper.h"
#include "core/threading/ScopedLock.h"
#include "core/time/StopWatch.h"
#include "device/usb/BulkTimingTrace.h"

namespace VexaCore {

namespace {

// Handles are logged through "%d": their low 32 bits.
int HandleValue(const libusb_device_handle* handle)
{
    // The cast goes through uintptr_t because a pointer wider than int cannot be cast to int
    // directly. A handle at 0x7f0012345678 keeps 0x12345678 and is logged as 305419896, so handles
    // that differ only in their upper bits look the same in the log.
    return static_cast<int>(reinterpret_cast<uintptr_t>(handle));
}

const IVexaDebug* Log()
{
    return DebugHelper::App();
}

// The timing trace of one bulk transfer: restarted at its first step, so that the lines of one
// call give that call's step times and concurrent transfers never share a watch.
thread_local StopWatch t_bulkTraceWatch;

// A relaxed load is enough because the flag guards no other data. It is read anew at each step, so
// switching it during a transfer yields only some of that transfer's lines.
bool Tracing()
{
    return BulkTimingTrace.load(std::memory_order_relaxed);
}

// The format must hold a single conversion, which the lap time fills.
void TraceStep(const char* format)
{
    Log()->WriteLine(format, t_bulkTraceWatch.LapTime());
}

} // namespace

LibUSBStandard::LibUSBStandard() : LibUSBStandard(LibUSBFunctions::Real())
{
}

// The table is copied into a const member, so the caller's object need not outlive this one and
// the functions stay the same for its whole life.
LibUSBStandard::LibUSBStandard(const LibUSBFunctions& functions) : usb_(functions)
{
}

LibUSBStandard::~LibUSBStandard()
{
    DiscardDeviceLocks();
}

bool LibUSBStandard::Init(libusb_context** context)
{
    // One hold covers both init and set_option, so no other call under this lock comes in before
    // libusb's own logging is set to level 0, which is none.
    ScopedLock<VexaLock> hold(libraryLock_);
    int result = usb_.init(context);
    if (result == LIBUSB_SUCCESS)   // without an out-pointer libusb made its default context
        usb_.set_option(context != nullptr ? *context : nullptr, LIBUSB_OPTION_LOG_LEVEL, 0);
    // libusb_get_version needs no context, so the version line is written even when init failed.
    const libusb_version* version = usb_.get_version();
    Log()->WriteLine("LibusbVersion %d %d %d", version->major, version->minor, version->micro);
    return result == LIBUSB_SUCCESS;
}

bool LibUSBStandard::Exit(libusb_context* context)
{
    ScopedLock<VexaLock> hold(libraryLock_);
    usb_.exit(context);
    return true;
}

bool LibUSBStandard::SetLogLevel(libusb_context** context, int level)
{
    Log()->WriteLine("LibUSBStandard::SetLogLevel %d", level);
    // Only a null outer pointer is refused. A pointer to a null context goes through, and libusb
    // takes that as its default context.
    if (context == nullptr)
        return false;
    ScopedLock<VexaLock> hold(libraryLock_);
    usb_.set_option(*context, LIBUSB_OPTION_LOG_LEVEL, level);
    return true;
}

void LibUSBStandard::SetAllowDebugPrint(bool allow)
{
    allowDebugPrint_.store(allow, std::memory_order_relaxed);
}

int64_t LibUSBStandard::GetDeviceList(libusb_context* context, libusb_device*** list)
{
    if (list == nullptr)
        return LIBUSB_ERROR_INVALID_PARAM;
    ScopedLock<VexaLock> hold(libraryLock_);
    // Gives the number of devices or a negative libusb code. libusb takes a reference on each
    // listed device; FreeDeviceList drops them when unrefDevices is nonzero, so a device needed
    // for longer must be opened or referenced before that.
    return usb_.get_device_list(context, list);
}

bool LibUSBStandard::FreeDeviceList(libusb_device** list, int unrefDevices)
{
    ScopedLock<VexaLock> hold(libraryLock_);
    usb_.free_device_list(list, unrefDevices);
    return true;
}

bool LibUSBStandard::GetDeviceDescriptor(libusb_device* device,
                                         libusb_device_descriptor* descriptor)
{
    if (device == nullptr || descriptor == nullptr)
        return false;
    ScopedLock<VexaLock> hold(libraryLock_);
    return usb_.get_device_descriptor(device, descriptor) == LIBUSB_SUCCESS;
}

bool LibUSBStandard::Open(libusb_device* device, libusb_device_handle** handle)
{
    if (DebugPrint())
        Log()->WriteLine("LibUSBStandard::Open");
    if (device == nullptr || handle == nullptr)
        return false;
    ScopedLock<VexaLock> hold(libraryLock_);
    // Only Open and ClaimInterface guard their call. Their answer, false, already covers every
    // way of not getting the device, so an exception from a replacement table fits it and the
    // callers treat it as "not this device now". The other calls answer libusb's own code or
    // nothing; an exception there means a broken table and unwinds to the caller's boundary
    // instead of becoming a code libusb never gives. libusb itself is C and throws nothing.
    try {
        int result = usb_.open(device, handle);
        if (result != LIBUSB_SUCCESS && DebugPrint())
            Log()->WriteLine("LibUSBWrapper::Open Failed: %d", result);
        return result == LIBUSB_SUCCESS;
    } catch (...) {
        return false;
    }
}

bool LibUSBStandard::Close(libusb_device_handle* handle)
{
    // Closing nothing counts as success, so callers need no check of their own.
    if (handle == nullptr)
        return true;
    if (DebugPrint())
        Log()->WriteLine("LibUSBStandard::Close");
    // This takes the library lock and not the handle's transfer lock, so the caller must make sure
    // that no transfer on the handle is still running. USBDeviceLibUSB does so by closing under
    // its device lock.
    ScopedLock<VexaLock> hold(libraryLock_);
    usb_.close(handle);
    return true;
}

bool LibUSBStandard::Reset(libusb_device_handle* handle)
{
    Log()->WriteLine("LibUSBStandard::Reset");
    // Preset so that a null handle reaches the same failure line as a reset that libusb refuses.
    int result = LIBUSB_ERROR_INVALID_PARAM;
    if (handle != nullptr) {
        ScopedLock<VexaLock> hold(libraryLock_);
        result = usb_.reset_device(handle);
    }
    if (result != LIBUSB_SUCCESS && DebugPrint())
        Log()->WriteLine("LibUSB Reset Failed: %d", result);
    return true;
}

libusb_device* LibUSBStandard::RefDevice(libusb_device* device)
{
    if (DebugPrint())
        Log()->WriteLine("LibUSBStandard::RefDevice");
    if (device == nullptr)
        return nullptr;
    ScopedLock<VexaLock> hold(libraryLock_);
    // libusb returns the pointer it was given, so a non-null answer tells the caller that it now
    // owes one UnrefDevice.
    return usb_.ref_device(device);
}

bool LibUSBStandard::UnrefDevice(libusb_device* device)
{
    if (DebugPrint())
        Log()->WriteLine("LibUSBStandard::UnrefDevice");
    if (device == nullptr)
        return true;
    ScopedLock<VexaLock> hold(libraryLock_);
    usb_.unref_device(device);
    return true;
}

bool LibUSBStandard::SetConfiguration(libusb_device_handle* handle, int configuration)
{
    if (DebugPrint())
        Log()->WriteLine("LibUSBStandard::SetConfiguration: %d", configuration);
    if (handle == nullptr)
        return false;
    ScopedLock<VexaLock> hold(libraryLock_);
    usb_.set_configuration(handle, configuration);
    return true;
}

bool LibUSBStandard::ClaimInterface(libusb_device_handle* handle, int interfaceNumber)
{
    if (DebugPrint())
        Log()->WriteLine("LibUSBStandard::ClaimInterface: %d", interfaceNumber);
    if (handle == nullptr)
        return false;
    ScopedLock<VexaLock> hold(libraryLock_);
    try {   // the one other guarded call: see Open
        int result = usb_.claim_interface(handle, interfaceNumber);
        if (result != LIBUSB_SUCCESS && DebugPrint())
            Log()->WriteLine("LibUSBWrapper::ClaimInterface Failed: %d", result);
        return result == LIBUSB_SUCCESS;
    } catch (...) {
        return false;
    }
}

bool LibUSBStandard::ReleaseInterface(libusb_device_handle* handle, int interfaceNumber)
{
    if (DebugPrint())
        Log()->WriteLine("LibUSBStandard::ReleaseInterface: %d", interfaceNumber);
    if (handle == nullptr)
        return false;
    ScopedLock<VexaLock> hold(libraryLock_);
    return usb_.release_interface(handle, interfaceNumber) == LIBUSB_SUCCESS;
}

bool LibUSBStandard::SetInterfaceAltSetting(libusb_device_handle* handle, int interfaceNumber,
                                            int alternateSetting)
{
    if (DebugPrint())
        Log()->WriteLine("LibUSBStandard::SetInterfaceAltSetting: %d %d", interfaceNumber,
                         alternateSetting);
    if (handle == nullptr)
        return false;
    ScopedLock<VexaLock> hold(libraryLock_);
    return usb_.set_interface_alt_setting(handle, interfaceNumber, alternateSetting) ==
           LIBUSB_SUCCESS;
}

int LibUSBStandard::ControlTransfer(libusb_device_handle* handle, uint8_t requestType,
                                    uint8_t request, uint16_t value, uint16_t index,
                                    unsigned char* data, uint16_t length, uint32_t timeout)
{
    if (handle == nullptr)
        return LIBUSB_ERROR_INVALID_PARAM;
    // The look-up has released the library lock by the time it returns. Taking the transfer lock
    // with the library lock still held would let one slow transfer block every call that needs the
    // library lock.
    DeviceLock* record = FindDeviceLock(handle);
    // Threads using the same handle queue here, and libusb starts counting the timeout only once
    // the transfer begins. With two transfers of 1000 ms each, the second caller may wait about
    // 2000 ms.
    ScopedLock<VexaLock> hold(record->lock);
    // Zero or more is the number of bytes moved in the data stage; a negative value is a libusb
    // error code.
    return usb_.control_transfer(handle, requestType, request, value, index, data, length,
                                 timeout);
}

bool LibUSBStandard::BulkTransfer(libusb_device_handle* handle, uint8_t endpoint,
                                  unsigned char* data, int length, int& transferred,
                                  uint32_t timeout)
{
    // The marks split a call into its costs: T1 is the start, T2 follows the record look-up, T3
    // the wait for the transfer lock, T4 the transfer itself, and T5 the release of the lock.
    if (Tracing()) {
        t_bulkTraceWatch = StopWatch();
        TraceStep("BulkT1 %d");
    }
    if (handle == nullptr)
        return false;
    DeviceLock* record = FindDeviceLock(handle);
    if (Tracing())
        TraceStep("BulkT2 %d");
    int result;
    {
        ScopedLock<VexaLock> hold(record->lock);
        if (Tracing())
            TraceStep("BulkT3 %d");
        // libusb may have moved some bytes before a timeout, so transferred can be above 0
        // although the method returns false.
        result = usb_.bulk_transfer(handle, endpoint, data, length, &transferred, timeout);
        if (Tracing())
            TraceStep("BulkT4 %d");
        // Timeouts are part of normal polling; only real failures are worth a line.
        if (result != LIBUSB_SUCCESS && result != LIBUSB_ERROR_TIMEOUT && DebugPrint())
            Log()->WriteLine("BulkTransferError: %d %d", result, HandleValue(handle));
    }
    if (Tracing())
        TraceStep("BulkT5 %d");
    return result == LIBUSB_SUCCESS;
}

int LibUSBStandard::BulkWrite(libusb_device_handle* handle, int endpoint, int length,
                              unsigned char* data, int timeout)
{
    if (handle == nullptr)
        return -1;
    int transferred = 0;
    // Every failure becomes -1, including a timeout after part of the data went out: 512 of 1024
    // bytes and then a timeout gives -1, not 512. The timeout is cast to unsigned, so -1 would
    // become 4294967295 ms, close to 50 days; 0 means no limit.
    if (!BulkTransfer(handle, static_cast<uint8_t>(endpoint), data, length, transferred,
                      static_cast<uint32_t>(timeout)))
        return -1;
    return transferred;
}

bool LibUSBStandard::BulkRead(libusb_device_handle* handle, int endpoint, int& length,
                              unsigned char* data, int timeout)
{
    if (handle == nullptr)
        return false;
    int transferred = 0;
    return BulkTransfer(handle, static_cast<uint8_t>(endpoint), data, length, transferred,
                        static_cast<uint32_t>(timeout));
}

void LibUSBStandard::FillInteruptTransfer(libusb_transfer* transfer, libusb_device_handle* handle,
                                          uint8_t endpoint, unsigned char* buffer, int length,
                                          libusb_transfer_cb_fn callback, void* userData,
                                          uint32_t timeout)
{
    // An inline helper from libusb.h that only writes the fields of the transfer. It touches no
    // shared state, so it needs neither a table entry nor a lock.
    libusb_fill_interrupt_transfer(transfer, handle, endpoint, buffer, length, callback,
                                   userData, timeout);
}

void LibUSBStandard::FillBulkTransfer(libusb_transfer* transfer, libusb_device_handle* handle,
                                      uint8_t endpoint, unsigned char* buffer, int length,
                                      libusb_transfer_cb_fn callback, void* userData,
                                      uint32_t timeout)
{
    libusb_fill_bulk_transfer(transfer, handle, endpoint, buffer, length, callback, userData,
                              timeout);
}

libusb_transfer* LibUSBStandard::AllocTransfer(int isoPackets)
{
    // Bulk and interrupt transfers need 0 isochronous packets. The result is null when libusb
    // cannot allocate.
    return usb_.alloc_transfer(isoPackets);
}

int LibUSBStandard::SubmitTransfer(libusb_transfer* transfer)
{
    // Returns without waiting for the data. The callback runs later from event handling, so some
    // thread must pump events, and transfer and buffer must stay alive until the callback has run.
    return usb_.submit_transfer(transfer);
}

int LibUSBStandard::CancelTransfer(libusb_transfer* transfer)
{
    ScopedLock<VexaLock> hold(libraryLock_);
    // This only asks for the cancellation. The transfer ends when its callback reports it, and it
    // must not be freed before then.
    return usb_.cancel_transfer(transfer);
}

void LibUSBStandard::FreeTransfer(libusb_transfer* transfer)
{
    ScopedLock<VexaLock> hold(libraryLock_);
    usb_.free_transfer(transfer);
}

LibUSBError LibUSBStandard::GetLastError()
{
    return lastError_;
}

int LibUSBStandard::HotPlugCallbackRegister(libusb_context* context,
                                            libusb_hotplug_callback_fn callback)
{
    ScopedLock<VexaLock> hold(libraryLock_);
    libusb_hotplug_callback_handle callbackHandle = 0;
    // The flags are 0, so devices already plugged in cause no arrival event; only later changes
    // reach the callback.
    int result = usb_.hotplug_register_callback(
        context, LIBUSB_HOTPLUG_EVENT_DEVICE_ARRIVED | LIBUSB_HOTPLUG_EVENT_DEVICE_LEFT, 0,
        LIBUSB_HOTPLUG_MATCH_ANY, LIBUSB_HOTPLUG_MATCH_ANY, LIBUSB_HOTPLUG_MATCH_ANY, callback,
        nullptr, &callbackHandle);
    // One int carries both outcomes: libusb's callback handles are positive and its error codes
    // negative, so callers test the sign, as the hot-plug helper does.
    return result == LIBUSB_SUCCESS ? callbackHandle : result;
}

int LibUSBStandard::HotPlugCallbackDetach(libusb_context* context, int callbackHandle)
{
    ScopedLock<VexaLock> hold(libraryLock_);
    usb_.hotplug_deregister_callback(context, callbackHandle);
    // libusb's deregistration returns nothing, so there is no failure to pass on.
    return 0;
}

int LibUSBStandard::HandleEventsCompleted(libusb_context* context, int* completed)
{
    // No library lock: this call blocks until an event or for up to a minute.
    return usb_.handle_events_completed(context, completed);
}

void LibUSBStandard::Shutdown()
{
    // The object stays usable: the next transfer on a handle simply makes a new record.
    DiscardDeviceLocks();
}

int LibUSBStandard::NmrDeviceLocks()
{
    ScopedLock<VexaLock> hold(libraryLock_);
    return static_cast<int>(deviceLocks_.size());
}

LibUSBStandard::DeviceLock* LibUSBStandard::FindDeviceLock(libusb_device_handle* handle)
{
    // Search and append share one hold. Otherwise two threads using a new handle for the first
    // time could each add a record, and their transfers would run under different locks.
    ScopedLock<VexaLock> hold(libraryLock_);
    for (const std::unique_ptr<DeviceLock>& record : deviceLocks_)
        if (record->handle == handle)
            return record.get();
    deviceLocks_.push_back(std::make_unique<DeviceLock>(handle));
    // The pointer is used after this lock is released and stays valid until DiscardDeviceLocks
    // clears the table.
    return deviceLocks_.back().get();
}

void LibUSBStandard::DiscardDeviceLocks()
{
    ScopedLock<VexaLock> hold(libraryLock_);
    deviceLocks_.clear();
}

} // namespace VexaCore
