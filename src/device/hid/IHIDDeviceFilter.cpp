/*
 * Lets callers without a length reach the virtual two-argument check.
 */
#include "device/hid/IHIDDeviceFilter.h"

#include "core/util/StringHelper.h"

namespace VexaCore {

bool IHIDDeviceFilter::IsAllowed(const char* text)
{
    return IsAllowed(text, StringHelper::Length(text));
}

} // namespace VexaCore
