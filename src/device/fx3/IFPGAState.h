#pragma once

#include <cstdint>

#include "VexaExport.h"

namespace VexaCore {

// The FPGA status block that the FX3 bridge reports (request 0x30), as last read. Every getter
// answers the cached field; nothing here talks to the bridge. Never deleted through this
// interface.
class VEXA_API IFPGAState
{
public:
    virtual bool IsConfigured() = 0;
    virtual uint8_t CS() = 0;
    // Bitstream bytes the bridge took since its last FPGA reset.
    virtual int NmrBytes() = 0;
    // The INIT_B history; anything but 0xDE means the FPGA saw a CRC error.
    virtual int InitB() = 0;
    virtual uint8_t FlashConfigurationResult() = 0;
    virtual uint8_t BitOrderSwapped() = 0;

protected:
    ~IFPGAState() = default;
};

}   // namespace VexaCore
