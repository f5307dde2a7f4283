#pragma once

#include <cstdint>
#include <map>
#include <vector>

#include "VexaExport.h"

namespace VexaCore {

// Finding hot pixels in one image of width x height pixels, and their neighbours. Exact, so
// that a fast form and a plain one give the same output on every image:
//
//   mean      = the sum of the values divided by the pixel count, truncated;
//   D         = the sum of (value - mean)^2, accumulated exactly in 64-bit integers;
//   deviation = sqrt(D / count) in double, D converted once;
//   threshold = (sensitivity + 1) * deviation + mean;
//   hot       = every pixel strictly above the threshold, in index order.
//
// D never exceeds count * 65535^2, which fits in 64 bits for every int-sized image, and the
// double sum of squares would round beyond 2^53 depending on the order of summation. Stateless.
class VEXA_API HotPixelAnalysis
{
public:
    static constexpr int MaxNeighbours = 8;

    // The hot pixels into hot (cleared first) and the threshold into *threshold. False, with
    // hot empty and *threshold untouched, for an image without pixels or null pixels.
    static bool Analyse(const unsigned short* pixels, int width, int height, int sensitivity,
                        std::vector<int>& hot, double* threshold);
    // The same, also storing each hot pixel's neighbours in neighbours under its index
    // (replacing an earlier entry).
    static bool Analyse(const unsigned short* pixels, int width, int height, int sensitivity,
                        std::vector<int>& hot, double* threshold,
                        std::map<int, std::vector<int>>& neighbours);

    // The two steps of Analyse. The threshold of count pixels (count above 0), and the
    // indices of the pixels strictly above it appended to hot.
    static double Threshold(const unsigned short* pixels, int64_t count, int sensitivity);
    static void ListAbove(const unsigned short* pixels, int64_t count, double threshold,
                          std::vector<int>& hot);

    // The neighbours of pixel d into out, in this order, answering how many there are:
    //   first pixel             d+1, d+w, d+w+1
    //   first row, last column  d-1, d+w, d+w-1
    //   first row, other        d-1, d+1, d+w-1, d+w, d+w+1
    //   middle row, first col.  d-w, d-w+1, d+w, d+w+1, d+1
    //   middle row, last col.   d-w, d-w-1, d+w, d+w-1, d-1
    //   middle row, other       d-w-1, d-w, d-w+1, d+w-1, d+w, d+w+1, d-1, d+1
    //   last row, first column  d+1, d-w, d-w+1
    //   last row, last pixel    d-1, d-w-1, d-w
    //   last row, other         d-1, d+1, d-w-1, d-w, d-w+1
    // An image of one row has the neighbours d-1, d+1 and one of one column d-w, d+w, each
    // only where it lies inside the image; a single pixel has none, and so has a d outside
    // the image.
    static int Neighbours(int d, int width, int height, int out[MaxNeighbours]);
};

}   // namespace VexaCore
