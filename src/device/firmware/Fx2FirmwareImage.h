#pragma once

#include <cstdint>
#include <vector>

#include "VexaExport.h"

namespace VexaCore {

// The FX2 bridge firmware as a memory image, cut into the 128-byte blocks in which the loader
// writes it into the bridge's RAM. The process-wide image is parsed once from the built-in
// Intel-HEX table and only read afterwards, so any number of loads may use it at once.
struct VEXA_API Fx2FirmwareImage
{
    // The image bytes: blocks x 128, zero where no record wrote.
    std::vector<unsigned char> data;
    // total / 128 + 1: one block more than needed when total is a multiple of 128.
    uint32_t blocks = 0;
    uint32_t remainder = 0;    // total modulo 128
    uint32_t totalLength = 0;  // the highest end address of any record

    // The built-in firmware, parsed on first use (thread-safe). Empty when the table does not
    // parse, which the build's checks rule out.
    static const Fx2FirmwareImage& App();
};

// The built-in table: 767 lines of 40-byte fields, each an Intel-HEX record followed by zero
// bytes, the last line the end record.
inline constexpr int Fx2FirmwareTableLines = 767;
inline constexpr int Fx2FirmwareTableFieldSize = 40;

// Parses the built-in table into image. On failure the image is left empty and false returned.
VEXA_API bool ParseFx2HexImage(Fx2FirmwareImage& image);
// The same over another table of `lines` 40-byte fields (at most 767 are read).
VEXA_API bool ParseFx2HexImage(Fx2FirmwareImage& image, const unsigned char* table, int lines);

} // namespace VexaCore
