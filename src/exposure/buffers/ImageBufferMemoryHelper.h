#pragma once

#include <vector>

#include "VexaExport.h"

namespace VexaCore {

// Text to bytes and back for image-buffer names carried in byte vectors. Static operations
// over one process-wide byte vector: not thread-safe, and each ToBytes overwrites the vector
// the previous one returned.
class VEXA_API ImageBufferMemoryHelper
{
public:
    static constexpr int TextSize = 100;

    // The characters of text without its terminator (none for null), in the process-wide
    // vector, which it returns.
    static std::vector<char>* ToBytes(const char* text);
    // Writes the bytes into out as a terminated string of at most TextSize - 1 characters
    // (out holds TextSize bytes); a null vector gives "". A null out is skipped.
    static void Decode(const std::vector<char>* bytes, char* out);
};

}   // namespace VexaCore
