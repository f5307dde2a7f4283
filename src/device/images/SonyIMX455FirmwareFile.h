#pragma once

#include "VexaExport.h"

namespace VexaCore {

// The IMX455 camera's FPGA bitstream (a 7a75t in fgg676) built into the library, a Xilinx .bit file whose sync word stands in natural
// order. Read only, lives as long as the library.
class VEXA_API SonyIMX455FirmwareFile
{
public:
    static const unsigned char* Bytes();
    static int NmrByte();
};

}   // namespace VexaCore
