/*
 * Seeds the inherited filter with its one text at construction.
 */
#include "device/ftdi/FTDIDeviceFilterEFW.h"

namespace VexaCore {

FTDIDeviceFilterEFW::FTDIDeviceFilterEFW()
{
    Add("Vexa Filter Wheel");
}

} // namespace VexaCore
