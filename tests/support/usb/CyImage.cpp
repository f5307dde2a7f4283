/*
 * Serialises a CyImage and reads one back. Bytes and Decode walk one layout in the same order
 * (header, sections, a zero count as end mark, the entry when control bit 0 is clear, the
 * checksum), so a change to one needs the same change in the other. Cut shortens what Bytes gives.
 */
#include "support/usb/CyImage.h"

namespace VexaTest {
namespace {

// Low byte first whatever the host's byte order: 0x01020304 goes out as 04 03 02 01.
void Put(std::vector<uint8_t>& out, uint32_t w)
{
    for (int i = 0; i < 4; ++i)
        out.push_back(static_cast<uint8_t>(w >> (8 * i)));
}

} // namespace

CyImage::Section CyImage::Words(uint32_t address, uint32_t n, uint32_t seed)
{
    Section s{address, {}};
    for (uint32_t i = 0; i < n; ++i)
        s.words.push_back(seed + i);
    return s;
}

std::vector<uint8_t> CyImage::Bytes() const
{
    std::vector<uint8_t> out{'C', 'Y', control, type};
    uint32_t sum = 0;
    for (size_t i = 0; i < sections.size(); ++i) {
        const Section& s = sections[i];
        // An override changes just the written count; the section's own words still follow in
        // full.
        uint32_t count = static_cast<int>(i) == overrideSection && wordCountOverride >= 0
                             ? static_cast<uint32_t>(wordCountOverride)
                             : static_cast<uint32_t>(s.words.size());
        Put(out, count);
        Put(out, s.address);
        for (uint32_t w : s.words) {
            Put(out, w);
            // The checksum covers section words alone, not counts, addresses or the entry, and
            // wraps at 32 bits.
            sum += w;
        }
    }
    Put(out, 0);
    if ((control & 1) == 0)
        Put(out, entry);
    Put(out, sum + checksumDelta);
    return out;
}

std::vector<uint8_t> CyImage::Cut(size_t length) const
{
    std::vector<uint8_t> b = Bytes();
    if (length < b.size())
        b.resize(length);
    return b;
}

bool CyImage::Decode(const uint8_t* bytes, size_t length, CyImage& image)
{
    auto word = [&](size_t at, uint32_t& w) {
        if (at + 4 > length)
            return false;
        w = static_cast<uint32_t>(bytes[at]) | static_cast<uint32_t>(bytes[at + 1]) << 8 |
            static_cast<uint32_t>(bytes[at + 2]) << 16 | static_cast<uint32_t>(bytes[at + 3]) << 24;
        return true;
    };
    if (length < 4 || bytes[0] != 'C' || bytes[1] != 'Y')
        return false;
    // Reset once the signature matches, so a later failure leaves image partly filled.
    image = CyImage{};
    image.control = bytes[2];
    image.type = bytes[3];
    size_t at = 4;
    for (;;) {
        uint32_t n = 0;
        if (!word(at, n))
            return false;
        at += 4;
        if (n == 0)
            break;
        Section s{};
        if (!word(at, s.address))
            return false;
        at += 4;
        for (uint32_t i = 0; i < n; ++i, at += 4) {
            uint32_t w = 0;
            if (!word(at, w))
                return false;
            s.words.push_back(w);
        }
        image.sections.push_back(std::move(s));
    }
    if ((image.control & 1) == 0) {
        if (!word(at, image.entry))
            return false;
        at += 4;
    }
    uint32_t checksum = 0;
    // The four checksum bytes must be present; bytes after them are ignored.
    return word(at, checksum);
}

} // namespace VexaTest
