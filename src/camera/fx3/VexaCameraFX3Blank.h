#pragma once

#include "VexaExport.h"
#include "camera/fx3/VexaCameraFX3Base.h"

namespace VexaCore {

// An FX3 bridge without camera identity: only its EEPROM device and the firmware uploader over
// it (both owned), so that a host can give it its firmware. No power-up object, bitstream or
// exposure thread; initialised at once.
class VEXA_API VexaCameraFX3Blank : public VexaCameraFX3Base
{
public:
    VexaCameraFX3Blank(void* handle, ILibUSBDevice* device);
    ~VexaCameraFX3Blank() override;
};

}   // namespace VexaCore
