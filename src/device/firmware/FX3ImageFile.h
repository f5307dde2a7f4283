#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "VexaExport.h"

namespace VexaCore {

class IVexaStreamReader;

// The memory contents of one FX3 firmware image, parsed at construction into a map of cells:
// -1 where the image puts nothing, else the byte value. Two formats are read: the bridge
// maker's "CY" boot image (five memory regions folded into 0xDA400 cells, see UncompressAddr)
// and an Intel-HEX text image (0x10000 cells, no entry address). Owns its cells.
class VEXA_API FX3ImageFile
{
public:
    // Parses an image held in memory (the bytes are only read during construction).
    FX3ImageFile(const unsigned char* bytes, int length);
    // Parses an image file. While FX3DebugSettings::DecryptFiles is set (as it is at load), the
    // file is read through the decoder of enciphered images, which this library cannot
    // decipher, so the image is invalid; cleared, the plain file is read.
    explicit FX3ImageFile(std::string path);
    ~FX3ImageFile();
    FX3ImageFile(const FX3ImageFile&) = delete;
    FX3ImageFile& operator=(const FX3ImageFile&) = delete;

    const int16_t* GetData() const { return cells_.get(); }
    int GetDataLength() const { return count_; }
    // The program entry address; -1 when the image has none.
    int32_t GetStartVector() const { return startVector_; }
    // The parse succeeded (checksum included).
    bool IsValid() const { return valid_; }
    bool IsCYImage() const { return cyImage_; }

    // The load address of a cell: the inverse of the folding of the five regions.
    static uint32_t UncompressAddr(int cell);

    static constexpr int CYCellCount = 0xDA400;
    static constexpr int TextCellCount = 0x10000;

private:
    bool Init(IVexaStreamReader* stream);
    bool InitCY(IVexaStreamReader* stream, uint32_t& sum);
    bool InitText(IVexaStreamReader* stream);

    static bool TryReadByte(IVexaStreamReader* stream, int* value);
    static bool TryReadByteAsShort(IVexaStreamReader* stream, int16_t* value);
    static bool TryReadInt(IVexaStreamReader* stream, uint32_t* value);
    static bool TryReadHexDigit(IVexaStreamReader* stream, int* value);
    static bool TryReadHexByte(IVexaStreamReader* stream, int* value);
    // The first cell of byteCount bytes loaded at address; false when they do not fit the
    // address's region.
    static bool CompressAddr(uint32_t address, uint64_t byteCount, int* cell);

    std::unique_ptr<int16_t[]> cells_;
    int count_ = 0;
    bool valid_ = false;
    bool cyImage_ = false;
    int32_t startVector_ = -1;
};

} // namespace VexaCore
