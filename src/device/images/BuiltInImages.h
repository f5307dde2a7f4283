#pragma once

#include "VexaExport.h"

namespace VexaCore {

// The images built into the library at build time: the bridge firmware images and the
// parallel-bus mode blocks of the FX2 bridge firmware. By default the build generates
// deterministic placeholders of the right shapes, which run no camera; the CMake option
// VEXA_FIRMWARE_DIR names a folder of real images to embed instead (see SourceFileName).
enum class BuiltInImageId : int
{
    Fx2FirmwareTable = 0,  // 767 fields of 40 bytes, each an Intel-HEX line and zero bytes
    Fx3BootImage,          // the FX3 boot image in the "CY" boot format
    ParModeInit,           // 152 bytes
    ParModeInitQFast,      // 152 bytes
    ParModeInitQSlow,      // 152 bytes
    ParModeList0,          // list entries 0 to 3: 172 bytes
    ParModeList1,
    ParModeList2,
    ParModeList3,
    ParModeList4,          // list entries 4 to 9: 152 bytes
    ParModeList5,
    ParModeList6,
    ParModeList7,
    ParModeList8,
    ParModeList9,
};

inline constexpr int BuiltInImageCount = 15;
inline constexpr int ParModeListCount = 10;

// One embedded image: read-only bytes that live as long as the library is loaded (borrowed,
// never freed). An unknown id gives {nullptr, 0, true}.
struct BuiltInImage
{
    const unsigned char* data;
    int length;
    bool placeholder;  // true: the build's generated stand-in
};

class VEXA_API BuiltInImages
{
public:
    static BuiltInImage Get(BuiltInImageId id);
    // Entry 0 to 9 of the parallel-bus mode list; any other index gives {nullptr, 0, true}.
    static BuiltInImage ParModeListEntry(int index);
    // The file that a VEXA_FIRMWARE_DIR folder supplies for the image ("fx2.hex", "fx3.img",
    // "parmode_init.bin", "parmode_0.bin", ...); "" for an unknown id.
    static const char* SourceFileName(BuiltInImageId id);
};

} // namespace VexaCore
