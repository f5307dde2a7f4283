#pragma once

#include <array>
#include <cstdint>

namespace VexaCore {

// The fixed parts of the image stamp: the CRC, the mixing steps and the alphabet. Every writer
// and every checker of a stamp must use exactly these values, so they never change: a stamp
// written by one build is checked by any other. The golden vectors of the tests freeze them.
//
// The stamp detects accidental change of an image (a tool that rescales or re-encodes it); it
// is no protection against a deliberate edit, and none of these values is a secret.
struct ImageSignatureConstants
{
    // CRC-16/CCITT-FALSE: polynomial 0x1021, initial value 0xFFFF, most significant bit first,
    // no reflection, no final XOR.
    static constexpr uint16_t CrcPolynomial = 0x1021;
    static constexpr uint16_t CrcInitial = 0xFFFF;

    // The code covers the first CodePixels pixels: one character in the lowest bits of each run
    // of BitsPerCharacter pixels.
    static constexpr int CodeLength = 16;
    static constexpr int BitsPerCharacter = 8;
    static constexpr int CodePixels = CodeLength * BitsPerCharacter;

    // The mixing: a 32-bit state starts at MixSeed; for k = 0 ... 15, when CRC bit k is 1, the
    // state becomes state * MixMultipliers[k] + MixAddends[k] (mod 2^32). After step 4j + 3,
    // taken or not, word j = (state >> 16) XOR (state & 0xFFFF). The multipliers are odd, so
    // every step is a bijection of the state.
    static constexpr uint32_t MixSeed = 0x243F6A88u;
    static constexpr std::array<uint32_t, 16> MixMultipliers = {
        0x9E3779B1u, 0x85EBCA77u, 0xC2B2AE3Du, 0x27D4EB2Fu, 0x165667B1u, 0xD3A2646Du,
        0xFD7046C5u, 0xB55A4F09u, 0x7FEB352Du, 0x846CA68Bu, 0x2C1B3C6Du, 0x297A2D39u,
        0x68E31DA5u, 0x1B873593u, 0xCC9E2D51u, 0xE6546B65u,
    };
    static constexpr std::array<uint32_t, 16> MixAddends = {
        0x3C6EF372u, 0xA54FF53Au, 0x510E527Fu, 0x9B05688Cu, 0x1F83D9ABu, 0x5BE0CD19u,
        0x6A09E667u, 0xBB67AE85u, 0x428A2F98u, 0x71374491u, 0xB5C0FBCFu, 0xE9B5DBA5u,
        0x3956C25Bu, 0x59F111F1u, 0x923F82A4u, 0xAB1C5ED5u,
    };

    // Character j is Alphabet[(CRC >> j) & 3][(word[j / 4] >> (4 * (j % 4))) & 0xF].
    static constexpr const char* Alphabet[4] = {
        "0123456789ABCDEF",
        "GHIJKLMNOPQRSTUV",
        "WXYZabcdefghijkl",
        "mnopqrstuvwxyz+/",
    };
};

}   // namespace VexaCore
