#pragma once

#include "VexaExport.h"
#include "device/fx2/ParModeInitDataType.h"

namespace VexaCore {

// The configuration blocks of the bridge firmware's parallel interface, built into the library
// with the bridge firmware: three named blocks of 152 bytes and a list of ten (entries 0 to 3
// of 172 bytes, 4 to 9 of 152). They are sent unchanged. The blocks are read-only and live as
// long as the library; the pointers handed out are borrowed. One process-wide instance, App.
class VEXA_API ParModes
{
public:
    static constexpr int ListCount = 10;

    constexpr ParModes() = default;
    ParModes(const ParModes&) = delete;
    ParModes& operator=(const ParModes&) = delete;

    // Each sets *length to the block's size (when length is given).
    const unsigned char* GetInitData(int* length) const;
    const unsigned char* GetInitQFastData(int* length) const;
    const unsigned char* GetInitQSlowData(int* length) const;
    // The named block of a type; null with length 0 for a type that names none.
    const unsigned char* GetInitData(ParModeInitDataType type, int* length) const;
    // List entry index; null with length 0 for an index without an entry.
    const unsigned char* GetListData(int index, int* length) const;

    static const ParModes App;
};

} // namespace VexaCore
