#pragma once

#include "VexaExport.h"

namespace VexaCore {

// The IMX428 EC camera's FPGA bitstream (a 7a15t in csg324) built into the library, a Xilinx .bit file whose sync word stands in natural
// order. Read only, lives as long as the library.
class VEXA_API SonyIMX428ECFirmwareFile
{
public:
    static const unsigned char* Bytes();
    static int NmrByte();
};

}   // namespace VexaCore
