#pragma once

#include <cstddef>

#include <hidapi.h>

#include "VexaExport.h"

namespace VexaCore::Platform {

// The hidapi functions that HidPlatformHidapi calls, as a table with hidapi's own signatures.
// Real() holds hidapi itself, so the compiler checks every entry against hidapi.h; a test
// supplies another table to run the same layer on scripted answers. A value type.
struct VEXA_API HidapiFunctions
{
    int (*init)();
    hid_device_info* (*enumerate)(unsigned short vendor_id, unsigned short product_id);
    void (*free_enumeration)(hid_device_info* devs);
    hid_device* (*open_path)(const char* path);
    void (*close)(hid_device* dev);
    int (*write)(hid_device* dev, const unsigned char* data, size_t length);
    int (*read_timeout)(hid_device* dev, unsigned char* data, size_t length, int milliseconds);
    int (*get_product_string)(hid_device* dev, wchar_t* string, size_t maxlen);
    int (*get_serial_number_string)(hid_device* dev, wchar_t* string, size_t maxlen);

    // The table of hidapi (hidraw back end) itself.
    static const HidapiFunctions& Real();
};

} // namespace VexaCore::Platform
