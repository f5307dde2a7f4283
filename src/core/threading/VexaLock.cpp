/*
 * Forwards each call to the recursive mutex, which keeps the ownership count.
 */
#include "core/threading/VexaLock.h"

namespace VexaCore {

void VexaLock::Lock()
{
    mutex_.Lock();
}

void VexaLock::Unlock()
{
    mutex_.Unlock();
}

bool VexaLock::TryLock()
{
    return mutex_.TryLock();
}

} // namespace VexaCore
