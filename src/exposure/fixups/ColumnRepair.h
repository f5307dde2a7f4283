#pragma once

#include <array>
#include <atomic>
#include <vector>

#include "VexaExport.h"
#include "exposure/fixups/ColumnRepairConstants.h"
#include "exposure/fixups/IColumnRepair.h"

namespace VexaCore {

class ICameraIO;
class IEEPDevice;
class IVexaCameraDetails;

// The column repair of a camera that keeps its bad columns in its EEPROM (the block of
// ColumnRepairConstants). The constructor loads the block; FixColumns and SetColumns write it
// back whole; ClearColumns forgets the list in memory only, so a new ColumnRepair (a reconnect)
// brings it back. At most MaxColumns columns are kept: a longer list is refused with 1.
//
// Every EEPROM exchange (the construction's read, every save) runs as a task through the
// camera's I/O lock, because the camera's other threads use the same bridge and the EEPROM
// device takes no lock of its own. RepairColumns takes no lock: it runs on the exposure thread
// and reads the flag and the count atomically; the facade changes the list under the camera
// lock, and a repair that meets a change may mix the old and the new list, never reach outside
// the image.
//
// RepairColumns, with the image of W = x num / x bin columns and H = y num / y bin rows:
// monochrome sensors, and colour sensors binned in x, get the monochrome repair; colour sensors
// at x bin 1 the colour repair, in which each colour is repaired from its own columns (two
// apart); a camera of undetermined colour nothing. Bad sensor column c is image column
// (c - x start) / x bin (truncated toward zero); adjacent bad columns (two apart in colour)
// form one range of L columns {s ... e}, and in every row:
//   - inside the row, column s + k takes left + step * (k + 1), with left and right the good
//     columns beside the range and step = (right - left) * (1.0 / (L + 1)) truncated: a
//     multiplication by the reciprocal, in double;
//   - at the left edge, the range takes the first good column after it;
//   - at the right edge, the column L places left of it (2L in colour); where that lies before
//     the first column, the good column just left of the range;
//   - a range that leaves no good column of its colour in the row leaves the row unchanged.
// A range entirely outside the image is skipped.
//
// Borrows the I/O lock, the camera details and the EEPROM device, which the camera owns and
// which outlive the repair.
class VEXA_API ColumnRepair : public IColumnRepair
{
public:
    static constexpr int MaxColumns = 100;
    static constexpr int ColumnRoom = 1000;
    static constexpr int ReadTimeoutMs = 60000;
    static constexpr int CountOffset = ColumnRepairConstants::EEPColumnsStart + 6;
    static constexpr int ListOffset = CountOffset + 2;
    static constexpr int FlagOffset = 6;

    // Image columns {start ... end} repaired together (binned, relative to the subframe);
    // flag: the range belongs to a monochrome repair.
    struct ColumnRange
    {
        int start = 0;
        int end = 0;
        bool flag = false;
    };

    ColumnRepair(ICameraIO* io, IVexaCameraDetails* details, IEEPDevice* eeprom);
    ColumnRepair(const ColumnRepair&) = delete;
    ColumnRepair& operator=(const ColumnRepair&) = delete;

    bool CanFixColumns() override;
    int FixColumns(bool on) override;
    int SetColumns(int count, unsigned short* columns) override;
    int ClearColumns() override;
    void RepairColumns(unsigned short* pixels, IVexaCameraExposureDetails* details) override;
    bool GetFixColumns() override;
    int NmrColumn() override;
    int GetColumns(int* count, unsigned short* columns) override;
    const unsigned short* GetColumns() override;

    // The ranges of the last repaired image (for tests).
    const std::vector<ColumnRange>& Ranges() const { return ranges_; }

private:
    // One step of the repair of every row: columns first, first + stride ... last take either
    // the value of column source, or (when interpolating) the values between columns left and
    // right.
    struct Fill
    {
        bool interpolate = false;
        int source = 0;
        int left = 0;
        int right = 0;
        double reciprocal = 0.0;   // 1.0 / (columns + 1)
        int first = 0;
        int last = 0;
        int stride = 1;
    };

    // Run under the I/O lock.
    bool DoLoad();
    bool DoSave();
    void Save();

    void BuildRanges(int xStart, int xBin, int step);
    // The fills of the ranges: stride 1 for the monochrome repair, 2 for the colour repair.
    void Plan(int width, int stride);

    ICameraIO* io_;
    IVexaCameraDetails* details_;
    IEEPDevice* eeprom_;
    std::array<unsigned char, ColumnRepairConstants::EEPLength> block_{};
    std::atomic<bool> fix_{false};
    std::atomic<int> count_{0};
    std::array<unsigned short, ColumnRoom> columns_{};
    // The exposure thread's, rebuilt for each image in place.
    std::vector<ColumnRange> ranges_;
    std::vector<int> imageColumns_;
    std::vector<Fill> fills_;
};

}   // namespace VexaCore
