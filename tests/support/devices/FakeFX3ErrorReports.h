#pragma once

#include <array>
#include <cstdint>
#include <string>

#include "device/fx3/IFX3ErrorReport.h"
#include "device/fx3/IFX3ErrorReports.h"
#include "support/devices/FakeScript.h"

namespace VexaTest {

// One settable record of FakeFX3ErrorReports.
class FakeFX3ErrorReport : public VexaCore::IFX3ErrorReport
{
public:
    const char* Name() const override { return name.c_str(); }
    int32_t Value1() const override { return value1; }
    int32_t Value2() const override { return value2; }
    uint16_t Value3() const override { return value3; }

    std::string name;
    int32_t value1 = 0;
    int32_t value2 = 0;
    uint16_t value3 = 0;
};

// The bridge's 26 error records as the test sets them; Print is journaled (as
// "<label>.Print") and changes nothing. Owned by its FakeFX3Device; not thread-safe: set the
// records before the code under test reads them.
class FakeFX3ErrorReports : public VexaCore::IFX3ErrorReports
{
public:
    static constexpr int RecordCount = 26;

    explicit FakeFX3ErrorReports(FakeScript& script);

    void Print() override;
    int NmrReport() const override { return RecordCount; }
    const VexaCore::IFX3ErrorReport* GetReport(int index) const override;

    FakeFX3ErrorReport& Record(int index) { return records_.at(static_cast<size_t>(index)); }

private:
    FakeScript& script_;
    std::array<FakeFX3ErrorReport, RecordCount> records_;
};

}   // namespace VexaTest
