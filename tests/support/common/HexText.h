#pragma once

#include <cstdio>
#include <string>
#include <vector>

namespace VexaTest {

// Bytes as test expectations spell them: two upper-case hex digits each, one space between
// ("56 79 6D"); no bytes give "".
inline std::string SpacedHex(const std::vector<unsigned char>& bytes)
{
    std::string text;
    char cell[4];
    for (unsigned char b : bytes) {
        std::snprintf(cell, sizeof cell, text.empty() ? "%02X" : " %02X", b);
        text += cell;
    }
    return text;
}

}   // namespace VexaTest
