#pragma once

#include <cstdint>

#include <ftdi.h>
#include <libusb.h>

#include "VexaExport.h"

namespace VexaCore::Platform {

// The libftdi (and the two libusb) functions that FtdiPlatformLibftdi calls, as a table with
// the libraries' own signatures. Real() holds libftdi 1.5 itself, so the compiler checks every
// entry against ftdi.h; a test supplies another table to run the same layer on scripted
// answers. A value type.
struct VEXA_API LibFtdiFunctions
{
    ftdi_context* (*new_context)();
    void (*free_context)(ftdi_context* ftdi);
    int (*usb_find_all)(ftdi_context* ftdi, ftdi_device_list** devlist, int vendor, int product);
    void (*list_free)(ftdi_device_list** devlist);
    int (*usb_get_strings)(ftdi_context* ftdi, libusb_device* dev, char* manufacturer, int mnf_len,
                           char* description, int desc_len, char* serial, int serial_len);
    int (*usb_open_bus_addr)(ftdi_context* ftdi, uint8_t bus, uint8_t addr);
    int (*usb_close)(ftdi_context* ftdi);
    int (*set_baudrate)(ftdi_context* ftdi, int baudrate);
    int (*set_line_property)(ftdi_context* ftdi, ftdi_bits_type bits, ftdi_stopbits_type sbit,
                             ftdi_parity_type parity);
    int (*read_data)(ftdi_context* ftdi, unsigned char* buf, int size);
    int (*write_data)(ftdi_context* ftdi, const unsigned char* buf, int size);
    uint8_t (*get_bus_number)(libusb_device* dev);
    uint8_t (*get_device_address)(libusb_device* dev);
    int (*get_device_descriptor)(libusb_device* dev, libusb_device_descriptor* descriptor);

    // The table of libftdi 1.5 and libusb themselves.
    static const LibFtdiFunctions& Real();
};

} // namespace VexaCore::Platform
