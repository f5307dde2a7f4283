// The FX3 boot image in the bridge maker's "CY" boot format (little-endian): "C" "Y", a control
// byte (bit 0 clear: executable, an entry address follows the sections), the type byte 0xB0,
// sections of (length in 32-bit words, load address, words), a zero-length terminator, the entry
// address and the sum of all data words modulo 2^32.

#include <string>

#include "ImageSet.h"

namespace ImageGen {
namespace {

// The size of the memory region a load addresses, selected by the top four address bits. The
// offset into the region is the low 28 bits of the address, whatever the top bits, exactly as
// the library's image parser takes it: a section the parser loads must pass here too.
uint32_t RegionSizeOf(uint32_t address)
{
    switch (address >> 28) {
    case 0:
        return 0x10000u;
    case 1:
    case 2:
    case 3:
        return 0x2000u;
    case 14:
        return 0x40000u;
    case 15:
        return 0x8000u;
    default:
        return 0x80000u;
    }
}

uint32_t RegionOffsetOf(uint32_t address)
{
    return address & 0x0FFFFFFFu;
}

void PutWord(Bytes& out, uint32_t w)
{
    for (int i = 0; i < 4; ++i)
        out.push_back(static_cast<uint8_t>(w >> (8 * i)));
}

uint32_t GetWord(const Bytes& in, size_t at)
{
    if (at + 4 > in.size())
        throw ImageError{"fx3.img ends inside a word at byte " + std::to_string(at)};
    return static_cast<uint32_t>(in[at]) | static_cast<uint32_t>(in[at + 1]) << 8 |
           static_cast<uint32_t>(in[at + 2]) << 16 | static_cast<uint32_t>(in[at + 3]) << 24;
}

} // namespace

// Placeholder of 212,296 bytes: five sections (9,088 bytes in region 0 and 65,536, 65,536,
// 47,096 and 24,984 bytes in region 4), each apart from the next so that uploads break between
// them, and an entry at the start of the first region-4 section, whose first word is 0xEAFFFFFE
// (an ARM branch to itself).
Bytes MakeFx3Image()
{
    struct Section
    {
        uint32_t address;
        uint32_t bytes;
    };
    static constexpr Section sections[] = {
        {0x00000100u, 9088},  {0x40003000u, 65536}, {0x40014000u, 65536},
        {0x40025000u, 47096}, {0x40031000u, 24984},
    };
    constexpr uint32_t entry = 0x40003000u;
    Bytes out{'C', 'Y', 0x1C, 0xB0};
    uint32_t sum = 0;
    Pattern pattern(0xF0C5DFC0u);
    for (const Section& s : sections) {
        PutWord(out, s.bytes / 4);
        PutWord(out, s.address);
        for (uint32_t i = 0; i < s.bytes / 4; ++i) {
            uint32_t w = s.address + 4 * i == entry ? 0xEAFFFFFEu : pattern.NextWord();
            PutWord(out, w);
            sum += w;
        }
    }
    PutWord(out, 0);
    PutWord(out, entry);
    PutWord(out, sum);
    return out;
}

// A real boot image must be an executable "CY" image whose sections fit their regions and
// whose checksum holds: the library loads it as it stands.
Bytes CheckFx3Image(const Bytes& file)
{
    if (file.size() < 4 || file[0] != 'C' || file[1] != 'Y')
        throw ImageError{"fx3.img does not start with \"CY\""};
    if ((file[2] & 1) != 0)
        throw ImageError{"fx3.img is not an executable image (control byte bit 0 set)"};
    if (file[3] != 0xB0)
        throw ImageError{"fx3.img has image type " + std::to_string(file[3]) + ", not 0xB0"};
    size_t at = 4;
    uint32_t sum = 0;
    for (;;) {
        uint32_t words = GetWord(file, at);
        at += 4;
        if (words == 0)
            break;
        uint32_t address = GetWord(file, at);
        at += 4;
        uint64_t end = static_cast<uint64_t>(RegionOffsetOf(address)) + 4ull * words;
        if (end > RegionSizeOf(address))
            throw ImageError{"fx3.img has a section at " + std::to_string(address) +
                             " that does not fit its memory region"};
        if (at + 4ull * words > file.size())
            throw ImageError{"fx3.img ends inside a section"};
        for (uint32_t i = 0; i < words; ++i, at += 4)
            sum += GetWord(file, at);
    }
    GetWord(file, at);  // the entry address must be there
    at += 4;
    if (GetWord(file, at) != sum)
        throw ImageError{"fx3.img has a bad checksum"};
    if (file.size() > 0x7FFFFFFFu)
        throw ImageError{"fx3.img is too large"};
    return file;
}

} // namespace ImageGen
