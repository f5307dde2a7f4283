#pragma once

#include "VexaExport.h"

namespace VexaCore {

// How protocol objects tell their camera about USB failures. The camera implements it; the
// protocol object borrows it.
class VEXA_API IUSBError
{
public:
    // Asks the camera to try to recover; true when the caller may try again.
    virtual bool USBRecoverFromError(bool force) = 0;
    virtual void SetUSBError(int error) = 0;

protected:
    ~IUSBError() = default;
};

} // namespace VexaCore
