#pragma once

#include <string>

#include "VexaExport.h"

namespace VexaCore {

// The FPGA behind an FX3 bridge, as the camera and its exposure thread see it. The camera owns
// the FPGA object. Never deleted through this interface.
class VEXA_API IFX3FPGA
{
public:
    // The configured flag of the last status read; no request is made.
    virtual bool IsConfigured() = 0;
    // Sends the bitstream file at path (read as raw bytes). Unless force is set, an FPGA that
    // reports itself configured is left alone and the answer is true.
    virtual bool Configure(std::string path, bool force) = 0;
    // Sends the built-in bitstream again even to a configured FPGA, then, after a second,
    // powers the sensor up (unless the power-up object sets its registers up first).
    virtual bool ReconfigureFromInfo() = 0;

protected:
    ~IFX3FPGA() = default;
};

}   // namespace VexaCore
