#pragma once

#include "VexaExport.h"
#include "exposure/fixups/IColumnRepair.h"

namespace VexaCore {

// The column repair of a camera without one: nothing can be fixed, every change answers 5, the
// list is empty (null) and images pass unchanged.
//
// App is the process-wide instance, constant-initialised and never deleted.
class VEXA_API ColumnRepairEmpty : public IColumnRepair
{
public:
    constexpr ColumnRepairEmpty() = default;

    bool CanFixColumns() override;
    int FixColumns(bool on) override;
    int SetColumns(int count, unsigned short* columns) override;
    int ClearColumns() override;
    void RepairColumns(unsigned short* pixels, IVexaCameraExposureDetails* details) override;
    bool GetFixColumns() override;
    int NmrColumn() override;
    int GetColumns(int* count, unsigned short* columns) override;
    const unsigned short* GetColumns() override;

    static ColumnRepairEmpty App;
};

}   // namespace VexaCore
