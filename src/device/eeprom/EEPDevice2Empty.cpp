/*
 * Refuses each request without touching its arguments, so a read leaves the caller's buffer as it
 * was.
 */
#include "device/eeprom/EEPDevice2Empty.h"

namespace VexaCore {

constinit EEPDevice2Empty EEPDevice2Empty::App;

bool EEPDevice2Empty::CanInteractWithEEPROM()
{
    return false;
}

bool EEPDevice2Empty::WriteEEPROM(int, int, const unsigned char*)
{
    return false;
}

bool EEPDevice2Empty::ReadEEPROM(int, int, unsigned char*)
{
    return false;
}

} // namespace VexaCore
