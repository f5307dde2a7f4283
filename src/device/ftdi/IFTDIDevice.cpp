/*
 * Treats devices as the same only when both name and serial match.
 */
#include "device/ftdi/IFTDIDevice.h"

#include "core/util/StringHelper.h"
#include "device/hid/TransportText.h"

namespace VexaCore {

bool IFTDIDevice::IsTheSameAs(IFTDIDevice* other)
{
    return other != nullptr && StringHelper::AreTheSame(DeviceName(), other->DeviceName()) &&
        StringHelper::AreTheSame(SerialNumber(), other->SerialNumber());
}

bool IFTDIDevice::IsTheSameAs(const char* name, const char* serial)
{
    // FieldEquals allows for the cut made when a device stores its texts, so an overlong listed
    // name still matches.
    return TransportText::FieldEquals(DeviceName(), name) &&
        TransportText::FieldEquals(SerialNumber(), serial);
}

} // namespace VexaCore
