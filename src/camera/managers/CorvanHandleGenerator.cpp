#include "camera/managers/CorvanHandleGenerator.h"

#include <cstdint>

namespace VexaCore {

void* CorvanHandleGenerator::GetNext()
{
    // The handle is the number itself: hosts print and compare it.
    const int next = counter_.fetch_add(1) + 1;
    return reinterpret_cast<void*>(static_cast<intptr_t>(next));
}

}   // namespace VexaCore
