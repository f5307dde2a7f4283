#pragma once

#include "VexaExport.h"

namespace VexaCore {

// The images built into the library at build time: the bridge firmware images, the
// parallel-bus mode blocks of the FX2 bridge firmware and the FPGA bitstreams of the FX3
// cameras (Xilinx .bit files). By default the build generates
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
    BitstreamE2V,          // 1,263,930 bytes, for a 7a35t in csg324
    BitstreamPelda,        // 1,122,186 bytes, for a 7a15t in csg324
    BitstreamIMX428,       // 1,491,209 bytes, for a 7a15t in csg324 (IMX249, IMX304, IMX428)
    BitstreamIMX428EC,     // 1,461,403 bytes, for a 7a15t in csg324
    BitstreamIMX455,       // 3,825,899 bytes, for a 7a75t in fgg676
};

inline constexpr int BuiltInImageCount = 20;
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
    // "parmode_init.bin", "parmode_0.bin", ..., "e2v.bit", "pelda.bit", "imx428.bit",
    // "imx428ec.bit", "imx455.bit"); "" for an unknown id.
    static const char* SourceFileName(BuiltInImageId id);
};

} // namespace VexaCore
