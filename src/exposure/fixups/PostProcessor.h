#pragma once

#include <atomic>
#include <cstdint>
#include <memory>

#include "VexaExport.h"
#include "device/VexaCameraType.h"
#include "exposure/fixups/IPostProcessor.h"

namespace VexaCore {

class IVexaCameraDetails;

// The post-processor of the FX2 cameras. Process runs, in this order, each step in place:
//  1. pre-charge subtraction, when the info reports pre-charge: the download holds a
//     reference R and a signal S per pixel, packed into one value per pixel: S - R (0 when
//     negative), or on a Brivo camera offset + 2S - 2R clamped to 0 ... 65535 with its lowest
//     bit replaced by its XOR with the lowest bit of S;
//  2. hi-res images are not re-interlaced: they pass unchanged;
//  3. odd-bin row resampling, when the info reports an odd y bin B >= 3 of an interlaced
//     sensor (see ResampleOddBin), over rows of W values: after a pre-charge subtraction the
//     rows are already packed to W values, so they are never resampled as 2W;
//  4. linearisation, when flag bit 0 is set, the camera is no SonySci and its sensor (from the
//     details) is 1392 pixels wide: every pixel goes through a table built once per instance
//     (a failed allocation leaves this one image unlinearised);
//  5. the banding fix, when fixBanding and flag bit 1 are set (see FixBanding).
//
// Flags (3 at construction: both on) and offset (0) are atomic: the facade sets them on the
// host's thread while the exposure thread processes. Process runs on the exposure thread only.
// Borrows the camera details; owns its table.
class VEXA_API PostProcessor : public IPostProcessor
{
public:
    static constexpr int LinearisedWidth = 1392;
    static constexpr int TableSize = 65536;

    PostProcessor(VexaCameraType type, IVexaCameraDetails* details);
    ~PostProcessor() override;
    PostProcessor(const PostProcessor&) = delete;
    PostProcessor& operator=(const PostProcessor&) = delete;

    void SetProcessingFlags(int flags) override;
    int GetProcessingFlags() override;
    void SetPreChargeOffset(int offset) override;
    int GetPreChargeOffset() override;
    void Process(ImageInfo info, unsigned short* pixels, bool fixBanding, bool hiRes) override;

    // --- The steps, in place (for tests and benchmarks)
    // pixels pairs (R, S) into pixels values.
    static void SubtractPreCharge(unsigned short* values, int64_t pixels, bool brivo, int offset);
    // Odd vertical binning of an interlaced sensor, with b = bin with its lowest bit cleared
    // and weights c = b, d = 1 on source rows p = 0 and p + 1: output row i = (d * row p+1 +
    // c * row p) / b, at most 0xFFFF; then, while c > 1, p += 1, c -= 1, d += 1, and at c = 1,
    // p += 2, c = b, d = d - b + 1. Rows hold valuesPerRow values; output row i is written
    // over row i. rowsHeld > 0 is the number of source rows the buffer holds: a second source
    // row beyond them is read as the first, and output rows whose first source row lies
    // beyond them stay as they are. A bin below 3 or even changes nothing.
    static void ResampleOddBin(unsigned short* values, int valuesPerRow, int rows, int bin,
                               int64_t rowsHeld);
    // The linearisation table of TableSize entries: knots at x = 0, 0.01 ... (x accumulated in
    // float while below 2) at raw position (3483.195059564173 x + 19175.16419477963) x +
    // 252.19168236577298 and linear value 26267.5 x + 252.19168236577298, both truncated;
    // integer interpolation between knots and from the last knot up to 65536.
    static void BuildLinearisationTable(unsigned short* table);
    // The two fields of an interlaced sensor (even and odd rows) brought to the same mean and
    // spread, in single precision: gains from the fields' deviations around their means, and
    // an offset that meets in the middle. Nothing when either field has no spread, or the image
    // is less than one column wide or two rows high.
    static void FixBanding(unsigned short* pixels, int width, int height);

    // Null until the first linearised image.
    const unsigned short* LinearisationTable() const { return table_.get(); }

private:
    void Linearise(unsigned short* pixels, int64_t count);

    const VexaCameraType type_;
    IVexaCameraDetails* details_;
    std::atomic<int> flags_{LineariseFlag | FixBandingFlag};
    std::atomic<int> offset_{0};
    std::unique_ptr<unsigned short[]> table_;
};

}   // namespace VexaCore
