/*
 * Turns a firmware image into a flat array of cells, reading it as a sequential byte stream. Each
 * constructor wraps its source in a stream reader and hands it to Init, which picks the format
 * from the first two bytes, sizes the array and passes on to InitCY or InitText. These fill the
 * shared cells through the TryRead helpers, whose false ends the whole parse. A failed parse can
 * leave a partly filled array behind, so the contents count only when valid_ is true.
 */
#include "device/firmware/FX3ImageFile.h"

#include <algorithm>

#include "core/diagnostics/DebugHelper.h"
#include "core/io/IVexaStreamReader.h"
#include "core/io/VexaFileReader.h"
#include "core/io/VexaRawBytesReader.h"
#include "device/firmware/FX3FileDecoder.h"
#include "device/usb/FX3DebugSettings.h"

namespace VexaCore {
namespace {

struct Region
{
    int firstCell;
    uint32_t cells;
    uint32_t base;
};

// The load-address regions of a "CY" image, by the top four address bits, folded one after
// another (with one spare cell between neighbours) into the cell map.
constexpr Region kRegion0{0x00000, 0x10000, 0x00000000u};
// Each firstCell is the previous one plus its size plus the spare cell: 0x10001 + 0x2000 + 1 =
// 0x12002. Changing one size moves the later regions, and the last must end within CYCellCount:
// 0xD2004 + 0x8000 = 0xDA004.
constexpr Region kRegion1{0x10001, 0x02000, 0x10000000u};
constexpr Region kRegion4{0x12002, 0x80000, 0x40000000u};
constexpr Region kRegion14{0x92003, 0x40000, 0xE0000000u};
constexpr Region kRegion15{0xD2004, 0x08000, 0xF0000000u};

// Top digits 1 to 3 share one region, as do 4 to 13. CompressAddr drops that digit, so 0x10000010
// and 0x20000010 land in the same cell.
const Region& RegionOf(uint32_t address)
{
    uint32_t top = address >> 28;
    if (top == 0)
        return kRegion0;
    if (top <= 3)
        return kRegion1;
    if (top <= 13)
        return kRegion4;
    if (top == 14)
        return kRegion14;
    return kRegion15;
}

} // namespace

FX3ImageFile::FX3ImageFile(const unsigned char* bytes, int length)
{
    VexaRawBytesReader reader(bytes, length);
    valid_ = Init(&reader);
}

FX3ImageFile::FX3ImageFile(std::string path)
{
    if (FX3DebugSettings::DecryptFiles.load()) {
        FX3FileDecoder decoder(path);
        valid_ = Init(&decoder);
    } else {
        VexaFileReader reader(std::move(path), false);
        valid_ = Init(&reader);
    }
}

FX3ImageFile::~FX3ImageFile() = default;

bool FX3ImageFile::Init(IVexaStreamReader* stream)
{
    cells_.reset();
    count_ = 0;
    startVector_ = -1;
    cyImage_ = false;

    int first = 0;
    if (!TryReadByte(stream, &first))
        return false;
    if (first == 'C') {
        int second = 0;
        cyImage_ = TryReadByte(stream, &second) && second == 'Y';
    }
    count_ = cyImage_ ? CYCellCount : TextCellCount;
    cells_ = std::make_unique<int16_t[]>(static_cast<size_t>(count_));
    // Cells are 16 bits wide because byte values 0 to 255 leave no 8-bit value free to mark an
    // untouched cell.
    std::fill_n(cells_.get(), count_, static_cast<int16_t>(-1));

    if (cyImage_) {
        uint32_t sum = 0;
        if (!InitCY(stream, sum))
            return false;
        // The stored checksum comes last, after the entry address if there is one, so it can be
        // read only once InitCY has consumed the rest. Only section data enters the sum.
        uint32_t checksum = 0;
        return TryReadInt(stream, &checksum) && checksum == sum;
    }
    // A text image: the bytes read while looking for "CY" belong to its first record.
    stream->Reset();
    return InitText(stream);
}

bool FX3ImageFile::InitCY(IVexaStreamReader* stream, uint32_t& sum)
{
    int control = 0;
    int16_t type = 0;
    if (!TryReadByte(stream, &control) || !TryReadByteAsShort(stream, &type) || type != 0xB0)
        return false;
    // Bit 0 clear: an executable image, whose entry address follows the sections.
    const bool hasEntry = (control & 1) == 0;

    unsigned char buffer[4096];
    for (;;) {
        uint32_t words = 0;
        if (!TryReadInt(stream, &words))
            return false;
        if (words == 0)
            break;
        uint32_t address = 0;
        if (!TryReadInt(stream, &address))
            return false;
        // In 64 bits: a huge word count must not wrap into a size that seems to fit.
        uint64_t bytes = 4ull * words;
        // The whole section is checked against its region before any byte is stored, so the
        // running cell index below stays inside the array.
        int cell = 0;
        if (!CompressAddr(address, bytes, &cell))
            return false;
        while (bytes > 0) {
            int chunk = static_cast<int>(std::min<uint64_t>(bytes, sizeof buffer));
            if (stream->ReadBytes(buffer, chunk) != chunk)
                return false;
            // Section sizes and the buffer size are multiples of 4, so a chunk holds whole words:
            // 1500 words are 6000 bytes, read as 4096 and then 1904. The sum wraps modulo 2^32.
            for (int i = 0; i < chunk; i += 4) {
                sum += static_cast<uint32_t>(buffer[i]) | static_cast<uint32_t>(buffer[i + 1]) << 8 |
                       static_cast<uint32_t>(buffer[i + 2]) << 16 |
                       static_cast<uint32_t>(buffer[i + 3]) << 24;
            }
            for (int i = 0; i < chunk; ++i)
                cells_[static_cast<size_t>(cell++)] = buffer[i];
            bytes -= static_cast<uint64_t>(chunk);
        }
    }
    if (hasEntry) {
        uint32_t entry = 0;
        if (!TryReadInt(stream, &entry))
            return false;
        startVector_ = static_cast<int32_t>(entry);
    } else {
        DebugHelper::App()->WriteLine("Warning: No program entry defined");
    }
    return true;
}

bool FX3ImageFile::InitText(IVexaStreamReader* stream)
{
    for (;;) {
        int c = 0;
        do {
            // A stream that ends before the end record is no complete image.
            if (!TryReadByte(stream, &c))
                return false;
        } while (c != ':');
        int count = 0, high = 0, low = 0, type = 0;
        if (!TryReadHexByte(stream, &count) || !TryReadHexByte(stream, &high) ||
            !TryReadHexByte(stream, &low) || !TryReadHexByte(stream, &type))
            return false;
        // The count comes from two hex digits, so it cannot exceed these 255 entries.
        int data[255];
        int sum = count + high + low + type;
        for (int i = 0; i < count; ++i) {
            if (!TryReadHexByte(stream, &data[i]))
                return false;
            sum += data[i];
        }
        // A record's bytes and its checksum add up to 0 in the low byte: for :0100000041BE, 0x01 +
        // 0x41 = 0x42, and 0x42 + 0xBE = 0x100.
        int checksum = 0;
        if (!TryReadHexByte(stream, &checksum) || ((sum + checksum) & 0xFF) != 0)
            return false;
        if (type == 1)
            return true;
        // Only data and end records are accepted; an extended address record makes the image
        // invalid.
        if (type != 0)
            return false;
        const int address = high * 256 + low;
        for (int i = 0; i < count; ++i) {
            const int cell = address + i;
            if (cell >= count_)
                return false;
            if (cells_[static_cast<size_t>(cell)] != -1)
                DebugHelper::App()->WriteLine("Warning: Memory at position %d overwritten", i);
            cells_[static_cast<size_t>(cell)] = static_cast<int16_t>(data[i]);
        }
    }
}

// Goes through ReadBytes because its count tells the end of the stream from a byte of value 0.
bool FX3ImageFile::TryReadByte(IVexaStreamReader* stream, int* value)
{
    unsigned char b = 0;
    if (stream->ReadBytes(&b, 1) != 1)
        return false;
    *value = b;
    return true;
}

bool FX3ImageFile::TryReadByteAsShort(IVexaStreamReader* stream, int16_t* value)
{
    int b = 0;
    if (!TryReadByte(stream, &b))
        return false;
    *value = static_cast<int16_t>(b);
    return true;
}

bool FX3ImageFile::TryReadInt(IVexaStreamReader* stream, uint32_t* value)
{
    unsigned char b[4];
    if (stream->ReadBytes(b, 4) != 4)
        return false;
    *value = static_cast<uint32_t>(b[0]) | static_cast<uint32_t>(b[1]) << 8 |
             static_cast<uint32_t>(b[2]) << 16 | static_cast<uint32_t>(b[3]) << 24;
    return true;
}

bool FX3ImageFile::TryReadHexDigit(IVexaStreamReader* stream, int* value)
{
    int c = 0;
    if (!TryReadByte(stream, &c))
        return false;
    if (c >= '0' && c <= '9')
        *value = c - '0';
    else if (c >= 'a' && c <= 'f')
        *value = c - 'a' + 10;
    else if (c >= 'A' && c <= 'F')
        *value = c - 'A' + 10;
    else
        return false;
    return true;
}

bool FX3ImageFile::TryReadHexByte(IVexaStreamReader* stream, int* value)
{
    int high = 0, low = 0;
    if (!TryReadHexDigit(stream, &high) || !TryReadHexDigit(stream, &low))
        return false;
    *value = high * 16 + low;
    return true;
}

// The size check is done in 64 bits, since byteCount is. At 0x4007FFFC, 4 bytes just fit (0x7FFFC
// + 4 = 0x80000), while 8 are refused.
bool FX3ImageFile::CompressAddr(uint32_t address, uint64_t byteCount, int* cell)
{
    const Region& region = RegionOf(address);
    const uint32_t offset = address & 0x0FFFFFFFu;
    if (offset + byteCount > region.cells)
        return false;
    *cell = region.firstCell + static_cast<int>(offset);
    return true;
}

// Tries the regions from the highest down, so the first whose start is not above the cell owns it:
// 0x12102 belongs to kRegion4 and gives 0x40000000 + 0x100.
uint32_t FX3ImageFile::UncompressAddr(int cell)
{
    for (const Region* r : {&kRegion15, &kRegion14, &kRegion4, &kRegion1}) {
        if (cell >= r->firstCell)
            return r->base + static_cast<uint32_t>(cell - r->firstCell);
    }
    return static_cast<uint32_t>(cell);
}

} // namespace VexaCore
