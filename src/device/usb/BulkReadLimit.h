#pragma once

#include "VexaExport.h"

namespace VexaCore {

// The largest single libusb bulk read the device layers make. Linux usbfs refuses a transfer
// above its memory limit (16 MiB by default), while one FX2 image or FX3 frame can be larger;
// reads are therefore split into transfers of at most this many bytes. Only the split changes,
// never what a caller of a read sees. Process-wide; default 4 MiB.
class VEXA_API BulkReadLimit
{
public:
    static constexpr int Default = 4 * 1024 * 1024;
    static constexpr int Granule = 512;   // a whole number of high-speed bulk packets

    static int Get();
    // Rounded down to a multiple of 512, never below 512.
    static void Set(int bytes);
};

} // namespace VexaCore
