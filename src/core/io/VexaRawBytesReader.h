#pragma once

#include "VexaExport.h"
#include "core/io/IVexaStreamReader.h"

namespace VexaCore {

// Reads a memory block it borrows: the block must outlive the reader (built-in images live for
// the whole process). Copying a reader copies its size, position, block pointer and end flag.
//
// The end flag follows the position set or the bytes read: SetPosition past the end sets it,
// SetPosition to the end or before clears it, ReadBytes sets it when the position reaches the
// end. ReadByte leaves it alone.
class VEXA_API VexaRawBytesReader : public IVexaStreamReader
{
public:
    // Null data or a negative size gives an empty reader.
    VexaRawBytesReader(const unsigned char* data, int size);
    ~VexaRawBytesReader() = default;
    VexaRawBytesReader(const VexaRawBytesReader&) = default;
    VexaRawBytesReader& operator=(const VexaRawBytesReader&) = default;

    int GetLength() const { return size_; }
    int GetPosition() const { return position_; }
    bool EndOfFile() const { return endOfFile_; }

    // Position 0; the flag is set only for an empty block.
    void Reset() override;
    // Beyond the size: position = size and the flag set; otherwise the position is taken (a
    // negative one as 0) and the flag cleared, also at the size itself.
    void SetPosition(int position) override;
    // The byte at the position, which advances; at the end 0, and the position stays.
    unsigned char ReadByte() override;
    // Copies min(count, bytes left) bytes to buffer + offset, advances past them and sets the
    // flag when the end is reached. A null buffer or a negative offset or count reads nothing,
    // answers 0 and leaves position and flag as they were.
    int ReadBytes(unsigned char* buffer, int offset, int count) override;
    int ReadBytes(unsigned char* buffer, int count) override;

private:
    int size_;
    int position_ = 0;
    const unsigned char* data_;
    bool endOfFile_;
};

} // namespace VexaCore
