/*
 * Serves bytes and pixels from one owned vector, both read from the start index on.
 */
#include "support/exposure/FakeImageBuffer.h"

namespace VexaTest {

FakeImageBuffer::FakeImageBuffer(WireBytes block, int startIndex)
    : block_(std::move(block)), startIndex_(startIndex)
{}

int FakeImageBuffer::NmrBytes() const
{
    const auto size = static_cast<int>(block_.size());
    // A block of 10 bytes with start index 4 leaves 6; an index outside the block leaves 0.
    return startIndex_ >= 0 && startIndex_ < size ? size - startIndex_ : 0;
}

const unsigned char* FakeImageBuffer::Bytes() const
{
    return block_.empty() ? nullptr : block_.data() + startIndex_;
}

const unsigned short* FakeImageBuffer::Pixels() const
{
    return reinterpret_cast<const unsigned short*>(Bytes());
}

void FakeImageBuffer::SetPixels(const std::vector<uint16_t>& pixels, int startIndex)
{
    block_.assign(static_cast<size_t>(startIndex), 0);
    for (uint16_t pixel : pixels) {
        // Low byte first: 0x1234 is stored as 0x34, 0x12.
        block_.push_back(static_cast<unsigned char>(pixel & 0xFF));
        block_.push_back(static_cast<unsigned char>(pixel >> 8));
    }
    startIndex_ = startIndex;
}

}   // namespace VexaTest
