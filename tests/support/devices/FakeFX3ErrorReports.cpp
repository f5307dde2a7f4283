/*
 * Gives the records placeholder names, Error0 to Error25, and hands out pointers into its own
 * array, which stay valid as long as this object.
 */
#include "support/devices/FakeFX3ErrorReports.h"

namespace VexaTest {

FakeFX3ErrorReports::FakeFX3ErrorReports(FakeScript& script) : script_(script)
{
    for (int i = 0; i < RecordCount; ++i)
        records_[static_cast<size_t>(i)].name = "Error" + std::to_string(i);
}

void FakeFX3ErrorReports::Print()
{
    script_.Call("Print");
}

const VexaCore::IFX3ErrorReport* FakeFX3ErrorReports::GetReport(int index) const
{
    // An index outside 0 to 25 answers null, whereas Record throws.
    if (index < 0 || index >= RecordCount)
        return nullptr;
    return &records_[static_cast<size_t>(index)];
}

}   // namespace VexaTest
