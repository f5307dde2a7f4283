#pragma once

#include <cstddef>

#include "VexaExport.h"

namespace VexaCore {

// Plain memory-block operations on the C heap. A count n <= 0 (or a null block) does nothing,
// and Alloc then returns null.
class VEXA_API MemoryHelper
{
public:
    // The blocks must not overlap.
    static void Copy(void* dst, const void* src, std::ptrdiff_t n);
    // The blocks may overlap.
    static void Move(void* dst, const void* src, std::ptrdiff_t n);
    // Fills n bytes with the low byte of value.
    static void Set(void* buf, int value, std::ptrdiff_t n);
    // n uninitialised bytes, freed with Free.
    static void* Alloc(std::ptrdiff_t n);
    static void Free(void* p);
};

} // namespace VexaCore
