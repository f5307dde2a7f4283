#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace VexaTest {

// Writes FX3 boot images in the "CY" format for tests: sections of 32-bit words at load
// addresses, an optional entry, the checksum (optionally spoilt) and optional truncation.
struct CyImage
{
    struct Section
    {
        uint32_t address;
        std::vector<uint32_t> words;
    };

    uint8_t control = 0x1C;  // bit 0 clear: executable, an entry follows
    uint8_t type = 0xB0;
    std::vector<Section> sections;
    uint32_t entry = 0x40000000u;
    uint32_t checksumDelta = 0;
    // Replaces a section's word count in the header (for counts that do not match the data).
    long long wordCountOverride = -1;
    int overrideSection = -1;

    // A section of n words whose values are seed, seed + 1, ...
    static Section Words(uint32_t address, uint32_t n, uint32_t seed = 0x01020304u);

    std::vector<uint8_t> Bytes() const;
    // Reads an image back (checksum not checked); false when it is cut short or not "CY".
    static bool Decode(const uint8_t* bytes, size_t length, CyImage& image);
    // The bytes cut after length bytes.
    std::vector<uint8_t> Cut(size_t length) const;
};

} // namespace VexaTest
