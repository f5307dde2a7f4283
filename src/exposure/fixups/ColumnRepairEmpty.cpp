/*
 * Gives fixed answers without reading an argument or keeping any state, so one shared instance can
 * serve several callers at once.
 */
#include "exposure/fixups/ColumnRepairEmpty.h"

#include "camera/controls/ControlResult.h"

namespace VexaCore {

// constinit makes the build fail if this needed run-time initialisation, so other static
// constructors can already use App.
constinit ColumnRepairEmpty ColumnRepairEmpty::App;

bool ColumnRepairEmpty::CanFixColumns()
{
    return false;
}

int ColumnRepairEmpty::FixColumns(bool)
{
    return ControlResult::NoFunction;
}

int ColumnRepairEmpty::SetColumns(int, unsigned short*)
{
    return ControlResult::NoFunction;
}

int ColumnRepairEmpty::ClearColumns()
{
    return ControlResult::NoFunction;
}

void ColumnRepairEmpty::RepairColumns(unsigned short*, IVexaCameraExposureDetails*)
{}

bool ColumnRepairEmpty::GetFixColumns()
{
    return false;
}

int ColumnRepairEmpty::NmrColumn()
{
    return 0;
}

int ColumnRepairEmpty::GetColumns(int*, unsigned short*)
{
    // Neither output is written, so the caller must check the result before reading them.
    return ControlResult::NoFunction;
}

const unsigned short* ColumnRepairEmpty::GetColumns()
{
    return nullptr;
}

}   // namespace VexaCore
