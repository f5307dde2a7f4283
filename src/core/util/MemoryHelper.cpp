/*
 * Wraps the C memory functions with checks on pointers and counts made before each call.
 */
#include "core/util/MemoryHelper.h"

#include <cstdlib>
#include <cstring>

namespace VexaCore {

void MemoryHelper::Copy(void* dst, const void* src, std::ptrdiff_t n)
{
    // The sign is tested before the cast, since a negative count would turn into a huge size_t.
    if (dst != nullptr && src != nullptr && n > 0)
        std::memcpy(dst, src, static_cast<size_t>(n));
}

void MemoryHelper::Move(void* dst, const void* src, std::ptrdiff_t n)
{
    if (dst != nullptr && src != nullptr && n > 0)
        std::memmove(dst, src, static_cast<size_t>(n));
}

void MemoryHelper::Set(void* buf, int value, std::ptrdiff_t n)
{
    if (buf != nullptr && n > 0)
        std::memset(buf, value, static_cast<size_t>(n));
}

void* MemoryHelper::Alloc(std::ptrdiff_t n)
{
    return n > 0 ? std::malloc(static_cast<size_t>(n)) : nullptr;
}

void MemoryHelper::Free(void* p)
{
    // Only for blocks from malloc, as Alloc returns; null is accepted.
    std::free(p);
}

} // namespace VexaCore
