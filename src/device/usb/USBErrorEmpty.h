#pragma once

#include "VexaExport.h"
#include "device/usb/IUSBError.h"

namespace VexaCore {

// The null IUSBError: never recovers, ignores errors. Process-wide instance App, never deleted.
class VEXA_API USBErrorEmpty : public IUSBError
{
public:
    constexpr USBErrorEmpty() = default;

    bool USBRecoverFromError(bool force) override;
    void SetUSBError(int error) override;

    static USBErrorEmpty App;
};

} // namespace VexaCore
