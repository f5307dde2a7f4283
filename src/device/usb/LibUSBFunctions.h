#pragma once

#include <libusb.h>

#include "VexaExport.h"

namespace VexaCore {

// The libusb functions that LibUSBStandard calls, as a table of pointers with libusb's own
// signatures. Real() holds libusb itself, so the compiler checks every entry against libusb.h;
// a test or a simulator supplies another table to run the same layer on devices of its own.
// A value type: copied into the layer that uses it.
//
// Adding a libusb function changes these places together (the tables are filled by position,
// so an entry goes at the same place in each):
//   1. the member here, with libusb's own signature;
//   2. its real filling, LibUSBFunctions::Real() in LibUSBFunctions.cpp;
//   3. its simulated filling: a forwarding function and its table entry in
//      sim/usb/SimLibUSBFunctions.cpp;
//   4. the simulator's call kind and name: SimCallKind in sim/usb/SimUsbTypes.h and
//      SimCallName in SimUsbTypes.cpp;
//   5. the bus entry point: SimUsbBus's libusb surface in sim/usb/SimUsbBus.h, implemented in
//      the SimUsbBus*.cpp of its concern through Enter and Leave, so that the call is traced and
//      can be faulted and gated like the others;
//   6. when the layer offers it: ILibUSB, LibUSBStandard (under the lock its kind of call
//      takes), SimLibUSB, and a row of tests/device/usb/ILibUSBContractTest.cpp.
struct VEXA_API LibUSBFunctions
{
    int (*init)(libusb_context** context);
    void (*exit)(libusb_context* context);
    int (*set_option)(libusb_context* context, enum libusb_option option, ...);
    const struct libusb_version* (*get_version)();
    ssize_t (*get_device_list)(libusb_context* context, libusb_device*** list);
    void (*free_device_list)(libusb_device** list, int unref_devices);
    int (*get_device_descriptor)(libusb_device* device, struct libusb_device_descriptor* descriptor);
    int (*open)(libusb_device* device, libusb_device_handle** handle);
    void (*close)(libusb_device_handle* handle);
    int (*reset_device)(libusb_device_handle* handle);
    libusb_device* (*ref_device)(libusb_device* device);
    void (*unref_device)(libusb_device* device);
    int (*set_configuration)(libusb_device_handle* handle, int configuration);
    int (*claim_interface)(libusb_device_handle* handle, int interface_number);
    int (*release_interface)(libusb_device_handle* handle, int interface_number);
    int (*set_interface_alt_setting)(libusb_device_handle* handle, int interface_number,
                                     int alternate_setting);
    int (*control_transfer)(libusb_device_handle* handle, uint8_t request_type, uint8_t request,
                            uint16_t value, uint16_t index, unsigned char* data, uint16_t length,
                            unsigned int timeout);
    int (*bulk_transfer)(libusb_device_handle* handle, unsigned char endpoint, unsigned char* data,
                         int length, int* transferred, unsigned int timeout);
    struct libusb_transfer* (*alloc_transfer)(int iso_packets);
    int (*submit_transfer)(struct libusb_transfer* transfer);
    int (*cancel_transfer)(struct libusb_transfer* transfer);
    void (*free_transfer)(struct libusb_transfer* transfer);
    int (*hotplug_register_callback)(libusb_context* context, int events, int flags, int vendor_id,
                                     int product_id, int dev_class,
                                     libusb_hotplug_callback_fn callback, void* user_data,
                                     libusb_hotplug_callback_handle* callback_handle);
    void (*hotplug_deregister_callback)(libusb_context* context,
                                        libusb_hotplug_callback_handle callback_handle);
    int (*handle_events_completed)(libusb_context* context, int* completed);

    // The table of libusb 1.0 itself.
    static const LibUSBFunctions& Real();
};

} // namespace VexaCore
