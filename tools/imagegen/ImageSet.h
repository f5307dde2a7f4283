#pragma once

// The build-time image generator: every image built into libvexacore is described once here.
// Each image has a placeholder that the generator makes (deterministic, so builds are
// reproducible) and an optional real file of the same name in the folder given by
// VEXA_FIRMWARE_DIR, which the generator checks (and converts where needed) instead.

#include <cstdint>
#include <string>
#include <vector>

namespace ImageGen {

using Bytes = std::vector<uint8_t>;

// Thrown for a real image that cannot be embedded; the message ends the build.
struct ImageError
{
    std::string message;
};

struct ImageKind
{
    const char* symbol;      // assembler symbol stem: vexa_image_<symbol>
    const char* outputName;  // file written into the output folder
    const char* sourceName;  // file looked for in VEXA_FIRMWARE_DIR
    Bytes (*makePlaceholder)();
    Bytes (*convertReal)(const Bytes& file);  // checks, converts; throws ImageError
};

// The images in the order of the library's BuiltInImageId.
const std::vector<ImageKind>& AllImages();

// Producers, one file per family of images.
Bytes MakeFx2Table();
Bytes ConvertFx2Hex(const Bytes& file);
Bytes MakeFx3Image();
Bytes CheckFx3Image(const Bytes& file);
Bytes MakeParModeBlob(int blobIndex);  // 0..12: init, qfast, qslow, list 0..9
Bytes CheckParModeBlob(int blobIndex, const Bytes& file);
// The FPGA bitstreams: 0 E2V, 1 Pelda, 2 IMX428, 3 IMX428 EC, 4 IMX455.
inline constexpr int BitstreamCount = 5;
Bytes MakeBitstream(int index);
Bytes CheckBitstream(int index, const Bytes& file);
ImageKind BitstreamImage(int index);

// Deterministic byte source for placeholder contents (xorshift32).
class Pattern
{
public:
    explicit Pattern(uint32_t seed) : state_(seed ? seed : 0x9E3779B9u) {}
    uint8_t Next()
    {
        state_ ^= state_ << 13;
        state_ ^= state_ >> 17;
        state_ ^= state_ << 5;
        return static_cast<uint8_t>(state_ >> 24);
    }
    uint32_t NextWord()
    {
        uint32_t w = 0;
        for (int i = 0; i < 4; ++i)
            w = (w << 8) | Next();
        return w;
    }

private:
    uint32_t state_;
};

} // namespace ImageGen
