#pragma once

#include "VexaExport.h"

namespace VexaCore {

// The E2V camera's FPGA bitstream (a 7a35t in csg324) built into the library, a Xilinx .bit file whose sync word stands in natural
// order. Read only, lives as long as the library.
class VEXA_API E2VFirmwareFile
{
public:
    static const unsigned char* Bytes();
    static int NmrByte();
};

}   // namespace VexaCore
