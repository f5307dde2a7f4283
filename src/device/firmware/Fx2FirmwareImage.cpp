#include "device/firmware/Fx2FirmwareImage.h"

#include <algorithm>
#include <cstring>

#include "core/diagnostics/DebugHelper.h"
#include "core/util/StringHelper.h"
#include "device/images/BuiltInImages.h"

namespace VexaCore {
namespace {

struct HexRecord
{
    unsigned count;
    unsigned address;
    unsigned type;
    unsigned char data[16];
};

enum class LineResult
{
    Data,
    End,
    Failed,
};

// One table line: ":" then count, address and type, count data bytes and the checksum, the
// two's complement of the low byte of the sum of all other bytes. The field is copied into a
// terminated buffer first, so that a field without its zero byte cannot be read past.
LineResult ReadLine(const unsigned char* field, HexRecord& record)
{
    char line[Fx2FirmwareTableFieldSize + 1];
    std::memcpy(line, field, Fx2FirmwareTableFieldSize);
    line[Fx2FirmwareTableFieldSize] = '\0';
    if (line[0] != ':')
        return LineResult::Failed;
    unsigned short count = 0;
    unsigned int address = 0;
    unsigned short type = 0;
    if (StringHelper::Scan(line + 1, "%2hX%4X%2hX", &count, &address, &type) != 3)
        return LineResult::Failed;
    if (count > 16)
        return LineResult::Failed;
    record.count = count;
    record.address = address;
    record.type = type;
    if (type == 1)
        return LineResult::End;
    unsigned sum = count + (address >> 8) + (address & 0xFF) + type;
    const char* pos = line + 9;
    for (unsigned i = 0; i < count; ++i, pos += 2) {
        unsigned value = 0;
        if (StringHelper::Scan(pos, "%2X", &value) != 1) {
            DebugHelper::App()->WriteLine("FH Failed: GetHexRecord");
            return LineResult::Failed;
        }
        record.data[i] = static_cast<unsigned char>(value);
        sum += value;
    }
    unsigned checksum = 0;
    if (StringHelper::Scan(pos, "%2X\n", &checksum) != 1)
        return LineResult::Failed;
    if (checksum != ((0x100 - (sum & 0xFF)) & 0xFF))
        return LineResult::Failed;
    return LineResult::Data;
}

// Walks the data records of the table, at most 767 lines, up to the end record; calls use for
// each. False at the first bad line.
template <class Use>
bool WalkRecords(const unsigned char* table, int lines, Use use)
{
    int limit = std::min(lines, Fx2FirmwareTableLines);
    for (int line = 0; line < limit; ++line) {
        HexRecord record{};
        switch (ReadLine(table + line * Fx2FirmwareTableFieldSize, record)) {
        case LineResult::Failed:
            return false;
        case LineResult::End:
            return true;
        case LineResult::Data:
            use(record);
            break;
        }
    }
    return true;
}

} // namespace

bool ParseFx2HexImage(Fx2FirmwareImage& image, const unsigned char* table, int lines)
{
    image = Fx2FirmwareImage{};
    if (table == nullptr || lines <= 0)
        return false;
    // The image ends at the highest end address of any record, so that a lower record that
    // runs past the record with the highest start address still fits.
    uint32_t total = 0;
    if (!WalkRecords(table, lines, [&](const HexRecord& r) {
            total = std::max<uint32_t>(total, r.address + r.count);
        }))
        return false;

    Fx2FirmwareImage parsed;
    parsed.totalLength = total;
    parsed.blocks = total / 128 + 1;
    parsed.remainder = total % 128;
    parsed.data.assign(static_cast<size_t>(parsed.blocks) * 128, 0);
    if (!WalkRecords(table, lines, [&](const HexRecord& r) {
            std::memcpy(parsed.data.data() + r.address, r.data, r.count);
        }))
        return false;
    image = std::move(parsed);
    return true;
}

bool ParseFx2HexImage(Fx2FirmwareImage& image)
{
    BuiltInImage table = BuiltInImages::Get(BuiltInImageId::Fx2FirmwareTable);
    return ParseFx2HexImage(image, table.data, table.length / Fx2FirmwareTableFieldSize);
}

const Fx2FirmwareImage& Fx2FirmwareImage::App()
{
    static const Fx2FirmwareImage image = [] {
        Fx2FirmwareImage parsed;
        ParseFx2HexImage(parsed);
        return parsed;
    }();
    return image;
}

} // namespace VexaCore
