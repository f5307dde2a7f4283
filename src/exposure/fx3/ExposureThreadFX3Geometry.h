#pragma once

namespace VexaCore {

// Window arithmetic shared by the FX3 correctors: alignment of a span to groups of n columns
// or rows. Integer divisions truncate; starts and sizes are non-negative.
namespace ExposureThreadFX3Geometry {

// start rounded down to a multiple of n.
constexpr int AlignDown(int start, int n)
{
    return start / n * n;
}

// The aligned length covering start .. start + size - 1.
constexpr int AlignedSpan(int start, int size, int n)
{
    return n * ((start + size + n - 1) / n - start / n);
}

// The pixels before start in its group.
constexpr int Lead(int start, int n)
{
    return start % n;
}

// The pixels after start + size - 1 up to the end of its group.
constexpr int Trail(int start, int size, int n)
{
    return (n - (start + size) % n) % n;
}

// The row length of a packed (12-bit) transfer in 16-bit words: four pixels in three words.
constexpr int PackedRowWords(int width)
{
    return static_cast<int>(width * 0.75);
}

}   // namespace ExposureThreadFX3Geometry

}   // namespace VexaCore
