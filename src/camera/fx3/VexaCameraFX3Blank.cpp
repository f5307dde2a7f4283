/*
 * Installs the EEPROM parts without running StartUp, so no exposure thread exists and exposure
 * requests answer false.
 */
#include "camera/fx3/VexaCameraFX3Blank.h"

namespace VexaCore {

VexaCameraFX3Blank::VexaCameraFX3Blank(void* handle, ILibUSBDevice* device)
    : VexaCameraFX3Base(handle, device, nullptr, nullptr)
{
    InstallEEPROMParts();
    SetIsInit(true);
}

VexaCameraFX3Blank::~VexaCameraFX3Blank()
{
    Teardown();
}

}   // namespace VexaCore
