#pragma once

#include <atomic>
#include <memory>
#include <vector>

#include "VexaExport.h"
#include "core/threading/VexaLock.h"
#include "device/usb/ILibUSB.h"
#include "device/usb/LibUSBFunctions.h"

namespace VexaCore {

// The libusb layer of the system. The host builds one, hands it to the facade and the USB change
// detector, and keeps ownership of it.
//
// Two kinds of lock: the library lock serialises enumeration, descriptors, open, close, reset,
// reference counts, configuration, interfaces, hot-plug registration and the cancelling and
// freeing of asynchronous transfers; control and bulk transfers take only the transfer lock of
// their handle, so transfers on one handle are serialised while transfers on different handles
// run in parallel and a long image read never blocks listing, opening or closing other devices.
// The two are never held together. Event handling takes neither: libusb's event handling is
// thread-safe, and it may block for a minute, which must not stall the rest of the process.
class VEXA_API LibUSBStandard : public ILibUSB
{
public:
    // One handle's transfer lock. Made on first use of the handle and kept until Shutdown: a
    // later handle with the same value finds the old record and uses it.
    struct DeviceLock
    {
        explicit DeviceLock(libusb_device_handle* owner) : handle(owner) {}

        libusb_device_handle* handle;
        VexaLock lock;
    };

    // Calls libusb itself.
    LibUSBStandard();
    // Calls the given functions instead (a simulated bus, for tests).
    explicit LibUSBStandard(const LibUSBFunctions& functions);
    ~LibUSBStandard();
    LibUSBStandard(const LibUSBStandard&) = delete;
    LibUSBStandard& operator=(const LibUSBStandard&) = delete;

    bool Init(libusb_context** context) override;
    bool Exit(libusb_context* context) override;
    bool SetLogLevel(libusb_context** context, int level) override;
    void SetAllowDebugPrint(bool allow) override;
    int64_t GetDeviceList(libusb_context* context, libusb_device*** list) override;
    bool FreeDeviceList(libusb_device** list, int unrefDevices) override;
    bool GetDeviceDescriptor(libusb_device* device, libusb_device_descriptor* descriptor) override;
    bool Open(libusb_device* device, libusb_device_handle** handle) override;
    bool Close(libusb_device_handle* handle) override;
    bool Reset(libusb_device_handle* handle) override;
    libusb_device* RefDevice(libusb_device* device) override;
    bool UnrefDevice(libusb_device* device) override;
    bool SetConfiguration(libusb_device_handle* handle, int configuration) override;
    bool ClaimInterface(libusb_device_handle* handle, int interfaceNumber) override;
    bool ReleaseInterface(libusb_device_handle* handle, int interfaceNumber) override;
    bool SetInterfaceAltSetting(libusb_device_handle* handle, int interfaceNumber,
                                int alternateSetting) override;
    int ControlTransfer(libusb_device_handle* handle, uint8_t requestType, uint8_t request,
                        uint16_t value, uint16_t index, unsigned char* data, uint16_t length,
                        uint32_t timeout) override;
    bool BulkTransfer(libusb_device_handle* handle, uint8_t endpoint, unsigned char* data,
                      int length, int& transferred, uint32_t timeout) override;
    int BulkWrite(libusb_device_handle* handle, int endpoint, int length, unsigned char* data,
                  int timeout) override;
    bool BulkRead(libusb_device_handle* handle, int endpoint, int& length, unsigned char* data,
                  int timeout) override;
    void FillInteruptTransfer(libusb_transfer* transfer, libusb_device_handle* handle,
                              uint8_t endpoint, unsigned char* buffer, int length,
                              libusb_transfer_cb_fn callback, void* userData,
                              uint32_t timeout) override;
    void FillBulkTransfer(libusb_transfer* transfer, libusb_device_handle* handle,
                          uint8_t endpoint, unsigned char* buffer, int length,
                          libusb_transfer_cb_fn callback, void* userData,
                          uint32_t timeout) override;
    libusb_transfer* AllocTransfer(int isoPackets) override;
    int SubmitTransfer(libusb_transfer* transfer) override;
    int CancelTransfer(libusb_transfer* transfer) override;
    void FreeTransfer(libusb_transfer* transfer) override;
    LibUSBError GetLastError() override;
    int HotPlugCallbackRegister(libusb_context* context,
                                libusb_hotplug_callback_fn callback) override;
    int HotPlugCallbackDetach(libusb_context* context, int callbackHandle) override;
    int HandleEventsCompleted(libusb_context* context, int* completed) override;

    // Discards every transfer-lock record. Must not run while a transfer is under way.
    void Shutdown();
    // Number of transfer-lock records (for tests).
    int NmrDeviceLocks();

private:
    // The handle's record, made and appended when there is none; under the library lock only
    // for the look-up itself.
    DeviceLock* FindDeviceLock(libusb_device_handle* handle);
    void DiscardDeviceLocks();
    bool DebugPrint() const { return allowDebugPrint_.load(std::memory_order_relaxed); }

    const LibUSBFunctions usb_;
    VexaLock libraryLock_;
    // Each record on the heap, so that it keeps its address while the table grows: a transfer
    // uses its record after the library lock is released.
    std::vector<std::unique_ptr<DeviceLock>> deviceLocks_;
    LibUSBError lastError_ = LibUSBErrorSuccess;
    std::atomic<bool> allowDebugPrint_{false};
};

} // namespace VexaCore
