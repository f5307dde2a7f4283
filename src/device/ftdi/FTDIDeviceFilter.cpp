/*
 * Judges a description by handing it, with the texts_ list, to TransportText::ContainsAny.
 */
#include "device/ftdi/FTDIDeviceFilter.h"

#include "device/hid/TransportText.h"

namespace VexaCore {

bool FTDIDeviceFilter::IsAllowed(const char* text, int length)
{
    return TransportText::ContainsAny(texts_, text, length);
}

} // namespace VexaCore
