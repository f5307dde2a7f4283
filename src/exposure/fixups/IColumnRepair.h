#pragma once

#include "VexaExport.h"
#include "core/events/IDisposable.h"

namespace VexaCore {

class IVexaCameraExposureDetails;

// The sensor columns that deliver no usable signal, whether to repair them, and the repair of
// each downloaded image (on the exposure thread, after hot-pixel removal): every bad column
// takes values from its good neighbours. The host reads and changes the list through the
// facade, under the camera lock. The camera owns its repair and deletes it through
// IDisposable.
class VEXA_API IColumnRepair : public IDisposable
{
public:
    virtual bool CanFixColumns() = 0;
    // Repair on or off; 0, or 5 without a column repair.
    virtual int FixColumns(bool on) = 0;
    // The bad sensor columns: 0, 1 for a count the list cannot hold, 5 without a repair.
    virtual int SetColumns(int count, unsigned short* columns) = 0;
    virtual int ClearColumns() = 0;
    // In place, over the image the exposure details describe (binned, within the subframe).
    virtual void RepairColumns(unsigned short* pixels, IVexaCameraExposureDetails* details) = 0;
    virtual bool GetFixColumns() = 0;
    virtual int NmrColumn() = 0;
    // The count into *count and the columns into columns (room for the count).
    virtual int GetColumns(int* count, unsigned short* columns) = 0;
    virtual const unsigned short* GetColumns() = 0;
};

}   // namespace VexaCore
