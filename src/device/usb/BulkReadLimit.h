#pragma once

#include "VexaExport.h"

namespace VexaCore {

// The largest single libusb bulk read the device layers make. Linux usbfs refuses a transfer
// above its memory limit (16 MiB by default), while one FX2 image or FX3 frame can be larger;
// reads are therefore split into transfers of at most this many bytes. Only the split changes,
// never what a caller of a read sees. Process-wide; default 4 MiB.
//
// A split must fall between packets: a transfer that ends inside a packet while the device
// sends on overflows (libusb reports LIBUSB_ERROR_OVERFLOW and the packet is lost). The limit
// is therefore a whole number of SuperSpeed bulk packets (1024 bytes, as the FX3 image
// endpoint sends), which is a whole number of high-speed ones (512) too.
class VEXA_API BulkReadLimit
{
public:
    static constexpr int Default = 4 * 1024 * 1024;
    static constexpr int Granule = 1024;   // a whole number of SuperSpeed bulk packets

    static int Get();
    // Rounded down to a multiple of 1024, never below 1024.
    static void Set(int bytes);
};

} // namespace VexaCore
