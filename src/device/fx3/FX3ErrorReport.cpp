/*
 * Holds one error record: the name is copied at construction, and Set replaces the three values
 * together.
 */
#include "device/fx3/FX3ErrorReport.h"

#include "core/util/StringHelper.h"

namespace VexaCore {

FX3ErrorReport::FX3ErrorReport(const char* name)
{
    StringHelper::Copy(name_, name, NameSize - 1);
}

void FX3ErrorReport::Set(int32_t value1, int32_t value2, uint16_t value3)
{
    value1_ = value1;
    value2_ = value2;
    value3_ = value3;
}

} // namespace VexaCore
