/*
 * Identifies a HID device by product name and serial together; a difference in either makes it
 * another device.
 */
#include "device/hid/IHIDDevice.h"

#include "core/util/StringHelper.h"
#include "device/hid/TransportText.h"

namespace VexaCore {

bool IHIDDevice::IsTheSameAs(IHIDDevice* other)
{
    return other != nullptr && StringHelper::AreTheSame(DeviceName(), other->DeviceName()) &&
        StringHelper::AreTheSame(SerialNumber(), other->SerialNumber());
}

bool IHIDDevice::IsTheSameAs(const char* name, const char* serial)
{
    // A 60-character name is cut to 49 first, so it still equals the field cut on storing.
    return TransportText::FieldEquals(DeviceName(), name) &&
        TransportText::FieldEquals(SerialNumber(), serial);
}

} // namespace VexaCore
