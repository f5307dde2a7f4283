/*
 * Matches two devices by name and serial text alone; VID, PID and the remote handle play no part.
 */
#include "remote/devices/ISkyloDevice.h"

#include "core/util/StringHelper.h"

namespace VexaCore {

bool ISkyloDevice::IsTheSameAs(ISkyloDevice* other)
{
    return other != nullptr && StringHelper::AreTheSame(DeviceName(), other->DeviceName()) &&
        StringHelper::AreTheSame(DeviceSerial(), other->DeviceSerial());
}

}   // namespace VexaCore
