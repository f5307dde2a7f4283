/*
 * Hands out ids in one atomic step: fetch_add answers the old value, so 0 gives 1.
 */
#include "device/usb/USBIDCounter.h"

namespace VexaCore {

int USBIDCounter::GetNextID()
{
    return last_.fetch_add(1) + 1;
}

} // namespace VexaCore
