#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "exposure/buffers/IImageBuffer.h"
#include "exposure/buffers/IImageBufferFileInfo.h"
#include "support/common/Bytes.h"

namespace VexaTest {

// The file information of a FakeImageBuffer: none unless the test names a mapping.
class FakeImageBufferFileInfo : public VexaCore::IImageBufferFileInfo
{
public:
    bool HasFileInfo() const override { return !name.empty(); }
    const char* FileName() const override { return name.c_str(); }

    std::string name;
};

// An image buffer over a byte vector: the block is the vector and the bytes in use run from the
// start index to its end. Not thread-safe: a test fills it before handing it out. Pixels are
// aligned as long as the start index is even.
class FakeImageBuffer : public VexaCore::IImageBuffer
{
public:
    FakeImageBuffer() = default;
    explicit FakeImageBuffer(WireBytes block, int startIndex = 0);

    int NmrBytes() const override;
    // Null for an empty block.
    const unsigned char* Bytes() const override;
    const unsigned short* Pixels() const override;
    int StartIndex() const override { return startIndex_; }
    const VexaCore::IImageBufferFileInfo* Info() const override { return &info; }

    void SetBlock(WireBytes block) { block_ = std::move(block); }
    // The pixels as little-endian bytes, after startIndex bytes of zeros.
    void SetPixels(const std::vector<uint16_t>& pixels, int startIndex = 0);
    void SetStartIndex(int startIndex) { startIndex_ = startIndex; }
    const WireBytes& Block() const { return block_; }

    FakeImageBufferFileInfo info;

private:
    WireBytes block_;
    int startIndex_ = 0;
};

}   // namespace VexaTest
