/*
 * Answers each recovery request with false and drops reported errors, keeping no state.
 */
#include "device/usb/USBErrorEmpty.h"

namespace VexaCore {

constinit USBErrorEmpty USBErrorEmpty::App;

bool USBErrorEmpty::USBRecoverFromError(bool /*force*/)
{
    return false;
}

void USBErrorEmpty::SetUSBError(int /*error*/)
{
}

} // namespace VexaCore
