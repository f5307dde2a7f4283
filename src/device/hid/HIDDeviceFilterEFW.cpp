/*
 * Registers its single match text on construction, through the inherited Add.
 */
#include "device/hid/HIDDeviceFilterEFW.h"

namespace VexaCore {

HIDDeviceFilterEFW::HIDDeviceFilterEFW()
{
    Add("VID_04D8&PID_003F");
}

} // namespace VexaCore
