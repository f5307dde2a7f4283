// The configuration blocks of the FX2 bridge firmware's parallel interface: three named blocks
// (init, quick fast, quick slow) and a list of ten. Every block is 16 interface-setting bytes,
// four 32-byte waveform descriptors (bytes 16 to 143) and trailing settings: 28 bytes in the
// long blocks (list entries 0 to 3, 172 bytes), 8 zero bytes in the short ones (152 bytes).

#include <string>

#include "ImageSet.h"

namespace ImageGen {
namespace {

constexpr int kBlobs = 13;
constexpr int kFirstListBlob = 3;

bool IsLong(int blobIndex)
{
    return blobIndex >= kFirstListBlob && blobIndex < kFirstListBlob + 4;
}

size_t BlobLength(int blobIndex)
{
    return IsLong(blobIndex) ? 172 : 152;
}

} // namespace

// Placeholders: bytes 0-1 tell the thirteen blocks apart; the long list entries share all other
// bytes (as real list entries 0 to 3 do), every short block has contents of its own.
Bytes MakeParModeBlob(int blobIndex)
{
    Bytes blob(BlobLength(blobIndex), 0);
    uint32_t seed = IsLong(blobIndex) ? 0x6A1F0000u : 0x6A1F0100u + static_cast<uint32_t>(blobIndex);
    Pattern pattern(seed);
    size_t patterned = IsLong(blobIndex) ? blob.size() : 144;  // short blocks end in 8 zeros
    for (size_t i = 2; i < patterned; ++i)
        blob[i] = pattern.Next();
    blob[0] = static_cast<uint8_t>(0xA0 + blobIndex);
    blob[1] = static_cast<uint8_t>(0x40 | blobIndex);
    return blob;
}

Bytes CheckParModeBlob(int blobIndex, const Bytes& file)
{
    if (blobIndex < 0 || blobIndex >= kBlobs)
        throw ImageError{"no such parallel-bus mode block"};
    if (file.size() != BlobLength(blobIndex))
        throw ImageError{"a parallel-bus mode block of this kind must be " +
                         std::to_string(BlobLength(blobIndex)) + " bytes, not " +
                         std::to_string(file.size())};
    return file;
}

} // namespace ImageGen
