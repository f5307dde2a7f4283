#pragma once

#include <cstdint>

#include <libusb.h>

#include "VexaExport.h"
#include "device/usb/LibUSBError.h"

namespace VexaCore {

// The only road from the system to libusb 1.0: device objects, listers, the USB change detector
// and the exported USB layer make every libusb call through it, so that one object decides the
// locking, the error conversion and the logging of all USB traffic. The host owns the object
// behind it; nobody deletes it through this interface.
//
// Handles that this layer refuses itself (null handles, devices or out-pointers) never reach
// libusb; a refused int result is LIBUSB_ERROR_INVALID_PARAM.
class VEXA_API ILibUSB
{
public:
    // Makes a libusb context; true when libusb_init succeeded. Logs libusb's version always.
    virtual bool Init(libusb_context** context) = 0;
    virtual bool Exit(libusb_context* context) = 0;
    // Sets libusb's log level on the context that Init filled in.
    virtual bool SetLogLevel(libusb_context** context, int level) = 0;
    // Gates the per-call log lines of this layer.
    virtual void SetAllowDebugPrint(bool allow) = 0;
    // libusb's count: the number of devices, or a negative libusb error.
    virtual int64_t GetDeviceList(libusb_context* context, libusb_device*** list) = 0;
    virtual bool FreeDeviceList(libusb_device** list, int unrefDevices) = 0;
    virtual bool GetDeviceDescriptor(libusb_device* device,
                                     libusb_device_descriptor* descriptor) = 0;
    virtual bool Open(libusb_device* device, libusb_device_handle** handle) = 0;
    virtual bool Close(libusb_device_handle* handle) = 0;
    // True whatever libusb answered: a device lost by a reset shows up at the next listing.
    virtual bool Reset(libusb_device_handle* handle) = 0;
    virtual libusb_device* RefDevice(libusb_device* device) = 0;
    virtual bool UnrefDevice(libusb_device* device) = 0;
    // False only for a null handle; true whatever libusb answered.
    virtual bool SetConfiguration(libusb_device_handle* handle, int configuration) = 0;
    virtual bool ClaimInterface(libusb_device_handle* handle, int interfaceNumber) = 0;
    virtual bool ReleaseInterface(libusb_device_handle* handle, int interfaceNumber) = 0;
    virtual bool SetInterfaceAltSetting(libusb_device_handle* handle, int interfaceNumber,
                                        int alternateSetting) = 0;
    // libusb's result: bytes moved or a negative libusb error.
    virtual int ControlTransfer(libusb_device_handle* handle, uint8_t requestType,
                                uint8_t request, uint16_t value, uint16_t index,
                                unsigned char* data, uint16_t length, uint32_t timeout) = 0;
    // One libusb bulk transfer; true when it succeeded, with the bytes moved in transferred
    // (also on failure).
    virtual bool BulkTransfer(libusb_device_handle* handle, uint8_t endpoint, unsigned char* data,
                              int length, int& transferred, uint32_t timeout) = 0;
    // One transfer of length bytes: the bytes moved, or -1 when it failed.
    virtual int BulkWrite(libusb_device_handle* handle, int endpoint, int length,
                          unsigned char* data, int timeout) = 0;
    // One transfer of length bytes: whether it succeeded. length is only read.
    virtual bool BulkRead(libusb_device_handle* handle, int endpoint, int& length,
                          unsigned char* data, int timeout) = 0;
    virtual void FillInteruptTransfer(libusb_transfer* transfer, libusb_device_handle* handle,
                                      uint8_t endpoint, unsigned char* buffer, int length,
                                      libusb_transfer_cb_fn callback, void* userData,
                                      uint32_t timeout) = 0;
    virtual void FillBulkTransfer(libusb_transfer* transfer, libusb_device_handle* handle,
                                  uint8_t endpoint, unsigned char* buffer, int length,
                                  libusb_transfer_cb_fn callback, void* userData,
                                  uint32_t timeout) = 0;
    virtual libusb_transfer* AllocTransfer(int isoPackets) = 0;
    virtual int SubmitTransfer(libusb_transfer* transfer) = 0;
    virtual int CancelTransfer(libusb_transfer* transfer) = 0;
    virtual void FreeTransfer(libusb_transfer* transfer) = 0;
    virtual LibUSBError GetLastError() = 0;
    // Registers callback for arrivals and removals of any device; the callback handle, or
    // libusb's negative code.
    virtual int HotPlugCallbackRegister(libusb_context* context,
                                        libusb_hotplug_callback_fn callback) = 0;
    // Deregisters; this also wakes a thread blocked in HandleEventsCompleted on the context
    // (or the next call, when none is blocked).
    virtual int HotPlugCallbackDetach(libusb_context* context, int callbackHandle) = 0;
    // Runs libusb's event handling on the calling thread; may block for up to a minute.
    virtual int HandleEventsCompleted(libusb_context* context, int* completed) = 0;

protected:
    ~ILibUSB() = default;
};

} // namespace VexaCore
