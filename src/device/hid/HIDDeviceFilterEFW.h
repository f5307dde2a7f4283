#pragma once

#include "VexaExport.h"
#include "device/hid/HIDDeviceFilter.h"

namespace VexaCore {

// The filter of the HID filter wheel: "VID_04D8&PID_003F".
class VEXA_API HIDDeviceFilterEFW : public HIDDeviceFilter
{
public:
    HIDDeviceFilterEFW();
};

} // namespace VexaCore
