#pragma once

#include "VexaExport.h"

namespace VexaCore {

// The SPI master of the FX2 bridge: full-duplex transfers in chunks of one bulk packet.
class VEXA_API ISPIDevice
{
public:
    virtual ~ISPIDevice() = default;

    // Selects the slave (chip select 0 to 7) and drives the select pins; a later Init may pick
    // another slave or clock.
    virtual bool Init(bool modeBit, int chipSelect, int clockIndex) = 0;
    // Sends length bytes of out (zeros when out is null) and stores what comes back in in (when
    // given).
    virtual bool Transfer(const unsigned char* out, unsigned char* in, int length) = 0;
};

} // namespace VexaCore
