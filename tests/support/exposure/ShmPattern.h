#pragma once

#include <cstddef>

namespace VexaTest {

// The byte pattern that the shared-memory tests and their probe program write and check: a
// function of the position and a seed, so that a shifted or stale block shows.
inline unsigned char ShmPatternByte(size_t position, unsigned seed)
{
    return static_cast<unsigned char>((position * 131u + position / 251u + seed) & 0xFFu);
}

// The byte the probe's client writes into the last byte of the block it opened.
inline constexpr unsigned char ShmMarker = 0xA5;

}   // namespace VexaTest
