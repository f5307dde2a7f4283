#pragma once

#include <fstream>
#include <string>

#include "VexaExport.h"
#include "core/io/IVexaFileReader.h"

namespace VexaCore {

// Reads a file as raw bytes (no line-end translation). Owns its file stream, closed by Close or
// at destruction. A file that cannot be opened gives a reader whose reads deliver nothing.
//
// The end-of-file flag is ReadLine's alone: only ReadLine sets it, and neither Reset nor
// SetPosition clears it, although both make the stream readable again. Byte reads report the
// end through their counts instead.
class VEXA_API VexaFileReader : public IVexaFileReader
{
public:
    // With computeLength, an opened file's size is measured once (clamped to INT_MAX);
    // otherwise, or when the file did not open, the length is 0.
    VexaFileReader(std::string path, bool computeLength);
    ~VexaFileReader();
    VexaFileReader(const VexaFileReader&) = delete;
    VexaFileReader& operator=(const VexaFileReader&) = delete;

    int GetLength() const { return length_; }
    // Whether the file was opened (and not closed since).
    bool IsOpen() const { return stream_.is_open(); }

    // Both clear the stream's error state and seek. From a position outside the file reads
    // deliver nothing until the next Reset or SetPosition.
    void Reset() override;
    void SetPosition(int position) override;
    unsigned char ReadByte() override;
    // A null buffer or a negative offset or count reads nothing and answers 0.
    int ReadBytes(unsigned char* buffer, int offset, int count) override;
    int ReadBytes(unsigned char* buffer, int count) override;

    // Reads up to the next line feed (consumed, not returned) and strips every trailing blank,
    // line feed, carriage return and tab. An empty line is "" with the flag still clear; a last
    // line without a line feed is returned normally and the flag is set at the following call.
    std::string ReadLine() override;
    bool EndOfFile() const override { return endOfFile_; }

    void Close();

private:
    int length_ = 0;
    std::ifstream stream_;
    bool endOfFile_ = false;
};

} // namespace VexaCore
