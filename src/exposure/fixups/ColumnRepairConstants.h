#pragma once

namespace VexaCore {

// Where the camera EEPROM keeps its bad-column block. Offsets inside the block:
//   0     "BADCOL" (no terminator)
//   6     repair flag: 1 on, anything else off
//   2106  the number of bad columns N (at most 100), 16-bit
//   2108  the N bad sensor columns, 16-bit each, in the byte order of N
// Every other byte is not used and is written back as it was read. Written little-endian; read
// little-endian, or big-endian when the little-endian count exceeds 100.
struct ColumnRepairConstants
{
    static constexpr int EEPStartAddress = 2000;
    static constexpr int EEPLength = 4000;
    // Offset of the column area in the block (its first six bytes are not used).
    static constexpr int EEPColumnsStart = 2100;
};

}   // namespace VexaCore
