#include "exposure/fixups/ImageSignature.h"

#include <array>
#include <atomic>
#include <bit>
#include <cstring>

#include "exposure/fixups/ImageSignatureConstants.h"

namespace VexaCore {

namespace {

using Constants = ImageSignatureConstants;

constinit std::atomic<bool> g_enabled{true};

// The CRC tables, built by the compiler: Tables[0] is the classic byte table, Tables[k] the
// effect of a byte followed by k zero bytes, so that sixteen bytes are folded in one step.
// Being constant data, there is nothing to build on first use and no race between cameras.
using CrcTable = std::array<uint16_t, 256>;
constexpr size_t Slice = 16;

constexpr std::array<CrcTable, Slice> MakeTables()
{
    std::array<CrcTable, Slice> tables{};
    for (int b = 0; b < 256; ++b) {
        uint16_t crc = static_cast<uint16_t>(b << 8);
        for (int bit = 0; bit < 8; ++bit)
            crc = static_cast<uint16_t>((crc & 0x8000) != 0 ? (crc << 1) ^ Constants::CrcPolynomial
                                                            : crc << 1);
        tables[0][static_cast<size_t>(b)] = crc;
    }
    for (size_t k = 1; k < tables.size(); ++k)
        for (size_t b = 0; b < 256; ++b) {
            const uint16_t previous = tables[k - 1][b];
            tables[k][b] = static_cast<uint16_t>((previous << 8) ^ tables[0][previous >> 8]);
        }
    return tables;
}

constexpr std::array<CrcTable, Slice> Tables = MakeTables();

// Sixteen bytes at a time. The bytes are taken from two 64-bit loads (on a little-endian
// machine the first byte is the lowest), so that the table lookups are the only other loads.
uint16_t CrcBytes(const unsigned char* bytes, size_t n, uint16_t crc)
{
    const CrcTable& t0 = Tables[0];
    if constexpr (std::endian::native == std::endian::little) {
        const auto at = [](size_t table, uint64_t word, int byte) {
            return Tables[table][(word >> (8 * byte)) & 0xFF];
        };
        while (n >= Slice) {
            uint64_t a;
            uint64_t b;
            std::memcpy(&a, bytes, 8);
            std::memcpy(&b, bytes + 8, 8);
            // Only the first two bytes meet the register: the other lookups are made before
            // the register is known, so that one step waits for two lookups only.
            const uint16_t rest = static_cast<uint16_t>(
                at(13, a, 2) ^ at(12, a, 3) ^ at(11, a, 4) ^ at(10, a, 5) ^ at(9, a, 6) ^
                at(8, a, 7) ^ at(7, b, 0) ^ at(6, b, 1) ^ at(5, b, 2) ^ at(4, b, 3) ^ at(3, b, 4) ^
                at(2, b, 5) ^ at(1, b, 6) ^ at(0, b, 7));
            const unsigned first = static_cast<unsigned>((a ^ (crc >> 8)) & 0xFF);
            const unsigned second = static_cast<unsigned>(((a >> 8) ^ crc) & 0xFF);
            crc = static_cast<uint16_t>(rest ^ (Tables[15][first] ^ Tables[14][second]));
            bytes += Slice;
            n -= Slice;
        }
    }
    for (; n > 0; --n, ++bytes)
        crc = static_cast<uint16_t>((crc << 8) ^ t0[((crc >> 8) ^ *bytes) & 0xFF]);
    return crc;
}

// The geometry of the central third and whether an image of this size can carry a code.
struct CentralThird
{
    int64_t first = 0;   // index of its first pixel
    int columns = 0;
    int rows = 0;
    bool fits = false;
};

CentralThird Locate(int width, int height)
{
    CentralThird third;
    if (width <= 0 || height <= 0)
        return third;
    third.columns = width / 3;
    third.rows = height / 3;
    third.first = third.columns + static_cast<int64_t>(width) * third.rows;
    // From 128 on the code never overlaps the block it covers; the image then also holds the
    // 128 pixels of the code (width alone is at least 384 when the block has no rows).
    third.fits = third.first >= Constants::CodePixels;
    return third;
}

uint16_t CrcOfThird(const unsigned short* pixels, int width, const CentralThird& third)
{
    uint16_t crc = Constants::CrcInitial;
    for (int row = 0; row < third.rows; ++row) {
        const unsigned short* start = pixels + third.first + static_cast<int64_t>(row) * width;
        if constexpr (std::endian::native == std::endian::little) {
            crc = CrcBytes(reinterpret_cast<const unsigned char*>(start),
                           2 * static_cast<size_t>(third.columns), crc);
        } else {
            for (int x = 0; x < third.columns; ++x) {
                const unsigned char pair[2] = {static_cast<unsigned char>(start[x] & 0xFF),
                                               static_cast<unsigned char>(start[x] >> 8)};
                crc = CrcBytes(pair, 2, crc);
            }
        }
    }
    return crc;
}

bool IsBlank(const unsigned short* pixels, int width, const CentralThird& third)
{
    const unsigned short first = pixels[0];
    for (int i = 1; i < Constants::CodePixels; ++i)
        if (pixels[i] != first)
            return false;
    for (int row = 0; row < third.rows; ++row) {
        const unsigned short* start = pixels + third.first + static_cast<int64_t>(row) * width;
        for (int x = 0; x < third.columns; ++x)
            if (start[x] != first)
                return false;
    }
    return true;
}

// The 16 characters of the code of crc.
void CodeOf(uint16_t crc, char out[Constants::CodeLength])
{
    uint32_t state = Constants::MixSeed;
    uint16_t words[4] = {};
    for (int k = 0; k < 16; ++k) {
        if (((crc >> k) & 1) != 0)
            state = state * Constants::MixMultipliers[static_cast<size_t>(k)] +
                Constants::MixAddends[static_cast<size_t>(k)];
        if (k % 4 == 3)
            words[k / 4] = static_cast<uint16_t>((state >> 16) ^ (state & 0xFFFF));
    }
    for (int j = 0; j < Constants::CodeLength; ++j) {
        const int row = (crc >> j) & 3;
        const int column = (words[j / 4] >> (4 * (j % 4))) & 0xF;
        out[j] = Constants::Alphabet[row][column];
    }
}

// The code of an image that is to be stamped; false when it is not.
bool CodeFor(const unsigned short* pixels, int width, int height, char out[Constants::CodeLength])
{
    if (pixels == nullptr)
        return false;
    const CentralThird third = Locate(width, height);
    if (!third.fits || IsBlank(pixels, width, third))
        return false;
    CodeOf(CrcOfThird(pixels, width, third), out);
    return true;
}

}   // namespace

void StampImageSignature(unsigned short* pixels, int width, int height)
{
    char code[Constants::CodeLength];
    if (!ImageSignatureEnabled() || !CodeFor(pixels, width, height, code))
        return;
    for (int j = 0; j < Constants::CodeLength; ++j) {
        const unsigned character = static_cast<unsigned char>(code[j]);
        unsigned short* run = pixels + j * Constants::BitsPerCharacter;
        for (int bit = 0; bit < Constants::BitsPerCharacter; ++bit)
            run[bit] = static_cast<unsigned short>((run[bit] & ~1u) | ((character >> bit) & 1u));
    }
}

void SetImageSignatureEnabled(bool enabled)
{
    g_enabled.store(enabled);
}

bool ImageSignatureEnabled()
{
    return g_enabled.load();
}

bool ComputeImageSignature(const unsigned short* pixels, int width, int height, char out[17])
{
    char code[Constants::CodeLength];
    if (out == nullptr || !ImageSignatureEnabled() || !CodeFor(pixels, width, height, code))
        return false;
    std::memcpy(out, code, sizeof code);
    out[Constants::CodeLength] = '\0';
    return true;
}

bool VerifyImageSignature(const unsigned short* pixels, int width, int height)
{
    if (pixels == nullptr)
        return false;
    const CentralThird third = Locate(width, height);
    if (!third.fits)
        return false;
    char code[Constants::CodeLength];
    CodeOf(CrcOfThird(pixels, width, third), code);
    for (int j = 0; j < Constants::CodeLength; ++j) {
        unsigned character = 0;
        for (int bit = 0; bit < Constants::BitsPerCharacter; ++bit)
            character |= (pixels[j * Constants::BitsPerCharacter + bit] & 1u) << bit;
        if (character != static_cast<unsigned char>(code[j]))
            return false;
    }
    return true;
}

uint16_t ImageSignatureCrc(const unsigned char* bytes, size_t n, uint16_t crc)
{
    if (bytes == nullptr)
        return crc;
    return CrcBytes(bytes, n, crc);
}

uint16_t ImageSignatureCentralCrc(const unsigned short* pixels, int width, int height)
{
    if (pixels == nullptr || width <= 0 || height <= 0)
        return Constants::CrcInitial;
    return CrcOfThird(pixels, width, Locate(width, height));
}

}   // namespace VexaCore
