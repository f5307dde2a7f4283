/*
 * Answers without looking at its arguments, so buffers stay as they were and no address is
 * remembered.
 */
#include "device/eeprom/EEPDeviceEmpty.h"

namespace VexaCore {

// Initialised at compile time, so constructors of other static objects can already use it.
constinit EEPDeviceEmpty EEPDeviceEmpty::App;

bool EEPDeviceEmpty::SetAddr(int)
{
    return false;
}

bool EEPDeviceEmpty::ReadBytes(int, int, unsigned char*, int)
{
    return false;
}

bool EEPDeviceEmpty::WriteBytes(int, int, const unsigned char*, bool)
{
    return false;
}

} // namespace VexaCore
