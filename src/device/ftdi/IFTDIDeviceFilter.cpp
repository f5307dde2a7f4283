/*
 * Spares callers the length and leaves the decision to the derived filter.
 */
#include "device/ftdi/IFTDIDeviceFilter.h"

#include "core/util/StringHelper.h"

namespace VexaCore {

bool IFTDIDeviceFilter::IsAllowed(const char* text)
{
    return IsAllowed(text, StringHelper::Length(text));
}

} // namespace VexaCore
