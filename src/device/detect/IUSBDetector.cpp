/*
 * Compares the counts for inequality, so a reset to a lower count also reports a change.
 */
#include "device/detect/IUSBDetector.h"

namespace VexaCore {

bool IUSBDetector::NeedsUpdate(int* last)
{
    int count = ChangeCount();
    if (count == *last)
        return false;
    *last = count;
    return true;
}

} // namespace VexaCore
