/*
 * Declares an adapter that lets code written against the USB interface run on a simulated bus. Its
 * methods answer in a few styles: bool for success, an int that is a count or a negative code, or
 * a pointer that may be null. The only state of its own is a debug flag and a table of one mutex
 * per handle, which the synchronous transfers share; everything else lives in the bus.
 */
#pragma once

#include <atomic>
#include <memory>
#include <mutex>
#include <unordered_map>

#include "device/usb/ILibUSB.h"
#include "sim/usb/SimUsbBus.h"

namespace VexaSim {

// The libusb layer's contract over a simulated bus, written from ILibUSB's documented answers
// without reading LibUSBStandard: its result conversions, its answers to null handles, devices
// and out-pointers, and the serialisation of control and bulk transfers per handle. The typed
// contract test (tests/device/usb/ILibUSBContractTest.cpp) runs the same rows against both.
// Writes no log lines. Borrows the bus.
class SimLibUSB : public VexaCore::ILibUSB
{
public:
    // Keeps a reference, so the bus must outlive this object.
    explicit SimLibUSB(SimUsbBus& bus);
    ~SimLibUSB();
    // A copy would have its own lock table, and transfers on one handle through the two objects
    // would no longer exclude each other.
    SimLibUSB(const SimLibUSB&) = delete;
    SimLibUSB& operator=(const SimLibUSB&) = delete;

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
    // Gives the bus's result unchanged, or LIBUSB_ERROR_INVALID_PARAM for a null handle.
    int ControlTransfer(libusb_device_handle* handle, uint8_t requestType, uint8_t request,
                        uint16_t value, uint16_t index, unsigned char* data, uint16_t length,
                        uint32_t timeout) override;
    // True only for LIBUSB_SUCCESS; a timeout gives false, so look at transferred for what the bus
    // reported.
    bool BulkTransfer(libusb_device_handle* handle, uint8_t endpoint, unsigned char* data,
                      int length, int& transferred, uint32_t timeout) override;
    // Gives the number of bytes sent, or -1 for a failure of whatever kind; the libusb code is not
    // available afterwards.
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
    // Always LibUSBErrorSuccess, since no error is remembered between calls. Take failures from
    // each call's own return value.
    VexaCore::LibUSBError GetLastError() override;
    // Keep the returned number: HotPlugCallbackDetach needs it to remove the callback.
    int HotPlugCallbackRegister(libusb_context* context,
                                libusb_hotplug_callback_fn callback) override;
    int HotPlugCallbackDetach(libusb_context* context, int callbackHandle) override;
    int HandleEventsCompleted(libusb_context* context, int* completed) override;

    bool AllowDebugPrint() const { return allowDebugPrint_.load(); }

private:
    std::mutex& TransferLock(libusb_device_handle* handle);

    SimUsbBus& bus_;
    // Atomic, so it can be set and read from different threads without tableMutex_.
    std::atomic<bool> allowDebugPrint_{false};
    // Guards transferLocks_ alone, not the transfers themselves.
    std::mutex tableMutex_;
    // The key is the handle's address and is never dereferenced. The mutex sits behind a pointer
    // because it can be neither copied nor moved.
    std::unordered_map<const void*, std::unique_ptr<std::mutex>> transferLocks_;
};

} // namespace VexaSim
