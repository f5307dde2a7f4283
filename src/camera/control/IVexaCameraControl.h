#pragma once

#include "VexaExport.h"

namespace VexaCore {

// The sensor commands that a camera offers outside an exposure: clear the vertical register
// and switch the output amplifier. The camera owns its object and deletes it through this
// interface; everyone else borrows it.
class VEXA_API IVexaCameraControl
{
public:
    virtual ~IVexaCameraControl() = default;

    virtual void ClearVReg() = 0;
    virtual void EnableAmplifier(bool on) = 0;
};

}   // namespace VexaCore
