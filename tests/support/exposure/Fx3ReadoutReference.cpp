/*
 * Computes expected read-out frames with plain index arithmetic on copies, leaving the input
 * untouched. The three functions share no state, so the result of one can feed the next, for
 * example a binned frame cropped with its reduced width. None checks its bounds: the frame must
 * cover the given size and a crop window must lie inside it.
 */
#include "support/exposure/Fx3ReadoutReference.h"

#include <cmath>

namespace VexaTest {

std::vector<uint16_t> ReferenceUnpack(const std::vector<uint16_t>& words, int n, bool scale)
{
    std::vector<uint16_t> pixels;
    for (size_t t = 0; t + 3 <= words.size(); t += 3) {
        const unsigned w0 = words[t], w1 = words[t + 1], w2 = words[t + 2];
        if (w0 == 0 && w1 == 0 && w2 == 0)
            continue;
        // The triple 4097, 513, 35 gives the pixels 1, 1 + 1 * 16 = 17, 2 + 3 * 256 = 770 and 2.
        const unsigned p[4] = {w0 % 4096, w0 / 4096 + (w1 % 256) * 16, w1 / 256 + (w2 % 16) * 256,
                               w2 / 16};
        for (unsigned v : p)
            pixels.push_back(static_cast<uint16_t>(scale ? v * 16 : v));
    }
    std::vector<uint16_t> out(words.begin(), words.end());
    // Cuts the words to n, or pads them with zeros when there are fewer.
    out.resize(static_cast<size_t>(n));
    // The last pixels of the frame are the last unpacked ones.
    if (pixels.size() > out.size())
        pixels.erase(pixels.begin(), pixels.end() - static_cast<long>(out.size()));
    std::copy(pixels.begin(), pixels.end(), out.end() - static_cast<long>(pixels.size()));
    return out;
}

std::vector<uint16_t> ReferenceBin(const std::vector<uint16_t>& frame, int width, int height,
                                   int bx, int by, double divisor)
{
    // Integer division drops an incomplete block at the right or bottom: width 5 with bx 2 gives 2
    // columns.
    const int ow = width / bx, oh = height / by;
    std::vector<uint16_t> out;
    for (int oy = 0; oy < oh; ++oy) {
        for (int ox = 0; ox < ow; ++ox) {
            double sum = 0;
            for (int j = 0; j < by; ++j)
                for (int i = 0; i < bx; ++i)
                    sum += frame[static_cast<size_t>(oy * by + j) * width + ox * bx + i];
            // A sum of 10 with divisor 4 is 2.5 and becomes 3.
            const double v = std::round(sum / divisor);
            out.push_back(static_cast<uint16_t>(v > 65535 ? 65535 : v));
        }
    }
    return out;
}

std::vector<uint16_t> ReferenceCrop(const std::vector<uint16_t>& frame, int width, int x, int y,
                                    int w, int h)
{
    std::vector<uint16_t> out;
    for (int r = 0; r < h; ++r)
        for (int c = 0; c < w; ++c)
            out.push_back(frame[static_cast<size_t>(y + r) * width + x + c]);
    return out;
}

}   // namespace VexaTest
