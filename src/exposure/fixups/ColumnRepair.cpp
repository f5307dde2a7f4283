#include "exposure/fixups/ColumnRepair.h"

#include <algorithm>
#include <cstring>

#include "camera/IVexaCameraDetails.h"
#include "camera/controls/ControlResult.h"
#include "core/deferred/ICameraIO.h"
#include "core/deferred/Task.h"
#include "device/eeprom/IEEPDevice.h"
#include "exposure/records/IVexaCameraExposureDetails.h"

namespace VexaCore {

namespace {

constexpr char Mark[] = "BADCOL";
constexpr int MarkLength = 6;

int Word(const unsigned char* at, bool bigEndian)
{
    return bigEndian ? (at[0] << 8) | at[1] : at[0] | (at[1] << 8);
}

void PutWord(unsigned char* at, int value)
{
    at[0] = static_cast<unsigned char>(value & 0xFF);
    at[1] = static_cast<unsigned char>((value >> 8) & 0xFF);
}

// How many rows ahead the repair asks for the places it will reach.
constexpr int PrefetchRows = 4;

bool SameParity(int a, int b)
{
    return ((a - b) & 1) == 0;
}

}   // namespace

ColumnRepair::ColumnRepair(ICameraIO* io, IVexaCameraDetails* details, IEEPDevice* eeprom)
    : io_(io), details_(details), eeprom_(eeprom)
{
    Task<ColumnRepair, bool> load(this, &ColumnRepair::DoLoad);
    ICameraIO::PerformTask(io_, &load, false);
}

bool ColumnRepair::DoLoad()
{
    if (eeprom_ == nullptr)
        return false;
    // A failed read is not reported: the block is parsed as the device left it.
    eeprom_->ReadBytes(ColumnRepairConstants::EEPStartAddress, ColumnRepairConstants::EEPLength,
                       block_.data(), ReadTimeoutMs);
    if (std::memcmp(block_.data(), Mark, MarkLength) != 0)
        return false;
    fix_.store(block_[FlagOffset] == 1);
    bool bigEndian = false;
    int count = Word(block_.data() + CountOffset, false);
    if (count > MaxColumns) {
        bigEndian = true;
        count = Word(block_.data() + CountOffset, true);
        if (count > MaxColumns)
            return true;   // neither byte order holds a list
    }
    for (int i = 0; i < count; ++i)
        columns_[static_cast<size_t>(i)] =
            static_cast<unsigned short>(Word(block_.data() + ListOffset + 2 * i, bigEndian));
    count_.store(count);
    return true;
}

bool ColumnRepair::DoSave()
{
    if (eeprom_ == nullptr)
        return false;
    std::memcpy(block_.data(), Mark, MarkLength);
    block_[FlagOffset] = fix_.load() ? 1 : 0;
    const int count = count_.load();
    PutWord(block_.data() + CountOffset, count);
    for (int i = 0; i < count; ++i)
        PutWord(block_.data() + ListOffset + 2 * i, columns_[static_cast<size_t>(i)]);
    // The result of the write is not reported.
    eeprom_->WriteBytes(ColumnRepairConstants::EEPStartAddress, ColumnRepairConstants::EEPLength,
                        block_.data(), true);
    return true;
}

void ColumnRepair::Save()
{
    Task<ColumnRepair, bool> save(this, &ColumnRepair::DoSave);
    ICameraIO::PerformTask(io_, &save, false);
}

bool ColumnRepair::CanFixColumns()
{
    return true;
}

int ColumnRepair::FixColumns(bool on)
{
    if (fix_.load() != on) {
        fix_.store(on);
        Save();
    }
    return ControlResult::Success;
}

int ColumnRepair::SetColumns(int count, unsigned short* columns)
{
    // The block and its reader hold at most MaxColumns columns; a longer list, or a count the
    // list does not back, would write past the block.
    if (count < 0 || count > MaxColumns || (columns == nullptr && count > 0))
        return ControlResult::BadArgument;
    if (count > 0)
        std::copy(columns, columns + count, columns_.begin());
    count_.store(count);
    Save();
    return ControlResult::Success;
}

int ColumnRepair::ClearColumns()
{
    count_.store(0);
    return ControlResult::Success;
}

bool ColumnRepair::GetFixColumns()
{
    return fix_.load();
}

int ColumnRepair::NmrColumn()
{
    return count_.load();
}

int ColumnRepair::GetColumns(int* count, unsigned short* columns)
{
    if (count == nullptr || columns == nullptr)
        return ControlResult::BadArgument;
    const int n = count_.load();
    *count = n;
    std::copy(columns_.begin(), columns_.begin() + n, columns);
    return ControlResult::Success;
}

const unsigned short* ColumnRepair::GetColumns()
{
    return columns_.data();
}

void ColumnRepair::BuildRanges(int xStart, int xBin, int step)
{
    const int count = std::clamp(count_.load(), 0, MaxColumns);
    imageColumns_.clear();
    for (int i = 0; i < count; ++i)
        imageColumns_.push_back((columns_[static_cast<size_t>(i)] - xStart) / xBin);
    std::sort(imageColumns_.begin(), imageColumns_.end());
    imageColumns_.erase(std::unique(imageColumns_.begin(), imageColumns_.end()),
                        imageColumns_.end());
    ranges_.clear();
    for (int d : imageColumns_) {
        auto range = std::find_if(ranges_.begin(), ranges_.end(),
                                  [&](const ColumnRange& r) { return r.end + step == d; });
        if (range != ranges_.end())
            range->end = d;
        else
            ranges_.push_back({d, d, step == 1});
    }
}

void ColumnRepair::Plan(int width, int stride)
{
    // A range's columns share a parity in the colour repair (stride 2): its own good columns
    // run from the first column of that parity to the last one.
    const auto firstOf = [&](int column) { return stride == 1 ? 0 : column & 1; };
    const auto lastOf = [&](int column) {
        return stride == 1 || SameParity(column, width - 1) ? width - 1 : width - 2;
    };
    for (const ColumnRange& range : ranges_) {
        const int s = range.start;
        const int e = range.end;
        if (e < 0 || s > width - 1)
            continue;
        const int columns = (e - s) / stride + 1;
        Fill fill;
        fill.stride = stride;
        if (s <= firstOf(e)) {
            // At the left edge: the first good column after the range.
            fill.source = e + stride;
            if (fill.source > width - 1)
                continue;   // no good column of its own in the row
            fill.first = firstOf(e);
            fill.last = e;
        } else if (e >= lastOf(e)) {
            // At the right edge (in colour, a single bad W - 1 as well as a range that ends at
            // W - 2): the column as many places left as the range is wide, or the one just left
            // of it where that lies before the first column.
            fill.source = s - stride * columns >= 0 ? s - stride * columns : s - stride;
            if (fill.source < 0)
                continue;
            fill.first = s;
            fill.last = lastOf(s);
        } else {
            fill.interpolate = true;
            fill.left = s - stride;
            fill.right = e + stride;
            fill.reciprocal = 1.0 / (columns + 1);
            fill.first = s;
            fill.last = e;
        }
        fills_.push_back(fill);
    }
}

void ColumnRepair::RepairColumns(unsigned short* pixels, IVexaCameraExposureDetails* details)
{
    if (pixels == nullptr || details == nullptr || details_ == nullptr || !fix_.load() ||
        count_.load() <= 0)
        return;
    const int width = details->GetNmrXPixel();
    const int height = details->GetNmrYPixel();
    if (width <= 0 || height <= 0)
        return;
    const int xBin = std::max(1, details->GetXBin());
    const CameraColourType colour = details_->GetColourType();
    fills_.clear();
    if (colour == CameraColourType::Monochrome ||
        (colour == CameraColourType::Colour && xBin != 1)) {
        BuildRanges(details->GetXStart(), xBin, 1);
        Plan(width, 1);
    } else if (colour == CameraColourType::Colour) {
        BuildRanges(details->GetXStart(), xBin, 2);
        Plan(width, 2);
    }
    if (fills_.empty())
        return;

    // Row by row, so that each row is read and written while it is in the cache. The bad
    // columns of a row are scattered far apart, which the processor does not foresee: the
    // places a few rows ahead are asked for while this row is repaired.
    for (int y = 0; y < height; ++y) {
        unsigned short* row = pixels + static_cast<int64_t>(y) * width;
        if (y + PrefetchRows < height) {
            const unsigned short* ahead = row + static_cast<int64_t>(PrefetchRows) * width;
            for (const Fill& fill : fills_) {
                __builtin_prefetch(ahead + fill.first, 1);
                __builtin_prefetch(ahead + fill.last, 1);
            }
        }
        for (const Fill& fill : fills_) {
            if (!fill.interpolate) {
                const unsigned short value = row[fill.source];
                for (int x = fill.first; x <= fill.last; x += fill.stride)
                    row[x] = value;
                continue;
            }
            const int left = row[fill.left];
            const int right = row[fill.right];
            const int step = static_cast<int>(static_cast<double>(right - left) * fill.reciprocal);
            int k = 1;
            for (int x = fill.first; x <= fill.last; x += fill.stride, ++k)
                row[x] = static_cast<unsigned short>(left + step * k);
        }
    }
}

}   // namespace VexaCore
