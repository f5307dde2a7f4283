#pragma once

#include <cstdint>
#include <vector>

namespace VexaTest {

// Plain out-of-place forms of the FX3 read-out transforms, written from the rules alone, for
// comparison with the in-place passes.

// Unpacks complete triples of 12-bit pixels (from the start) into pixels ending at the last
// index of a frame of n pixels whose other values are taken from before; a triple of zeros
// gives nothing.
std::vector<uint16_t> ReferenceUnpack(const std::vector<uint16_t>& words, int n, bool scale);

// The block sums of a width x height frame binned bx x by, divided by divisor, rounded half
// away from zero and limited to 65535 (row-major, width / bx x height / by).
std::vector<uint16_t> ReferenceBin(const std::vector<uint16_t>& frame, int width, int height,
                                   int bx, int by, double divisor);

// The w x h window at (x, y) of a frame of the given width.
std::vector<uint16_t> ReferenceCrop(const std::vector<uint16_t>& frame, int width, int x, int y,
                                    int w, int h);

}   // namespace VexaTest
