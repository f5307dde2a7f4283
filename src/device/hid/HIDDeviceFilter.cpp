/*
 * Matches by handing the texts gathered through Add to TransportText::ContainsAny.
 */
#include "device/hid/HIDDeviceFilter.h"

#include "device/hid/TransportText.h"

namespace VexaCore {

bool HIDDeviceFilter::IsAllowed(const char* text, int length)
{
    return TransportText::ContainsAny(texts_, text, length);
}

} // namespace VexaCore
