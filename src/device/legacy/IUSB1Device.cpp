/*
 * Matches legacy cameras by name and serial, leaving out the library index, which SetIndex can
 * change.
 */
#include "device/legacy/IUSB1Device.h"

#include "core/util/StringHelper.h"

namespace VexaCore {

bool IUSB1Device::IsTheSameAs(IUSB1Device* other)
{
    return other != nullptr && StringHelper::AreTheSame(DeviceName(), other->DeviceName()) &&
        StringHelper::AreTheSame(DeviceSerial(), other->DeviceSerial());
}

} // namespace VexaCore
