/*
 * Formats one Intel-HEX record, summing the bytes as it writes them.
 */
#include "support/usb/HexRecord.h"

#include <cstdio>

namespace VexaTest {

std::string HexRecord(unsigned address, const std::vector<unsigned>& data, unsigned type,
                      int checksumDelta, bool lowerCaseData, const char* lineEnd)
{
    char byte[3];
    std::snprintf(byte, sizeof byte, "%02X", static_cast<unsigned>(data.size() & 0xFF));
    std::string text = std::string(":") + byte;
    char head[7];
    std::snprintf(head, sizeof head, "%04X%02X", address & 0xFFFF, type & 0xFF);
    text += head;
    // The sum needs no masking here because just its low byte is used below.
    unsigned sum = static_cast<unsigned>(data.size()) + (address >> 8) + (address & 0xFF) + type;
    for (unsigned b : data) {
        std::snprintf(byte, sizeof byte, lowerCaseData ? "%02x" : "%02X", b & 0xFF);
        text += byte;
        sum += b;
    }
    // An end record (no data, address 0, type 1) sums to 1, so 0x100 - 1 gives FF and the text is
    // ":00000001FF".
    std::snprintf(byte, sizeof byte, "%02X",
                  static_cast<unsigned>((0x100 - (sum & 0xFF) + checksumDelta) & 0xFF));
    return text + byte + lineEnd;
}

} // namespace VexaTest
