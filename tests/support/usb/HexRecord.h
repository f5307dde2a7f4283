#pragma once

#include <string>
#include <vector>

namespace VexaTest {

// One Intel-HEX record as text: ":", count, address, type, data and the checksum (the two's
// complement of the low byte of the sum of the other bytes), spoilt by checksumDelta. Data
// digits are upper case unless lowerCaseData; lineEnd follows the checksum.
std::string HexRecord(unsigned address, const std::vector<unsigned>& data, unsigned type = 0,
                      int checksumDelta = 0, bool lowerCaseData = false, const char* lineEnd = "");

} // namespace VexaTest
