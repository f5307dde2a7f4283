#pragma once

#include "VexaExport.h"

namespace VexaCore {

// The FX3 boot image built into the library, in the "CY" boot format: the image that
// FX3DeviceManager loads into a bridge that has no firmware yet. Read only, lives as long as
// the library.
class VEXA_API FX3FirmwareFile
{
public:
    static const unsigned char* Bytes();
    static int NmrByte();
};

} // namespace VexaCore
