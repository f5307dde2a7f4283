/*
 * Binds the libusb layer to the libusb library by handing out one shared, read-only table of its
 * functions.
 */
#include "device/usb/LibUSBFunctions.h"

namespace VexaCore {

const LibUSBFunctions& LibUSBFunctions::Real()
{
    // Types alone do not catch every misplaced entry: libusb_claim_interface and
    // libusb_release_interface share a signature, so swapping them would still compile. The table
    // is static, so the returned reference stays valid after the call.
    static constexpr LibUSBFunctions real{
        libusb_init,
        libusb_exit,
        libusb_set_option,
        libusb_get_version,
        libusb_get_device_list,
        libusb_free_device_list,
        libusb_get_device_descriptor,
        libusb_open,
        libusb_close,
        libusb_reset_device,
        libusb_ref_device,
        libusb_unref_device,
        libusb_set_configuration,
        libusb_claim_interface,
        libusb_release_interface,
        libusb_set_interface_alt_setting,
        libusb_control_transfer,
        libusb_bulk_transfer,
        libusb_alloc_transfer,
        libusb_submit_transfer,
        libusb_cancel_transfer,
        libusb_free_transfer,
        libusb_hotplug_register_callback,
        libusb_hotplug_deregister_callback,
        libusb_handle_events_completed,
    };
    return real;
}

} // namespace VexaCore
