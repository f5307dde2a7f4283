/*
 * Binds the function table to the linked libftdi and libusb functions.
 */
#include "platform/ftdi/LibFtdiFunctions.h"

#include <libusb.h>

namespace VexaCore::Platform {

const LibFtdiFunctions& LibFtdiFunctions::Real()
{
    // Entries are positional: the bus number and device address getters share a signature, so
    // swapping them would still compile.
    static constexpr LibFtdiFunctions real{
        ftdi_new,
        ftdi_free,
        ftdi_usb_find_all,
        ftdi_list_free,
        ftdi_usb_get_strings,
        ftdi_usb_open_bus_addr,
        ftdi_usb_close,
        ftdi_set_baudrate,
        ftdi_set_line_property,
        ftdi_read_data,
        ftdi_write_data,
        libusb_get_bus_number,
        libusb_get_device_address,
        libusb_get_device_descriptor,
    };
    return real;
}

} // namespace VexaCore::Platform
