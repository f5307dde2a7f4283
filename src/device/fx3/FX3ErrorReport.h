#pragma once

#include <cstdint>

#include "VexaExport.h"
#include "device/fx3/IFX3ErrorReport.h"

namespace VexaCore {

// One named error record; the values are 0 until the first Print of its list.
class VEXA_API FX3ErrorReport final : public IFX3ErrorReport
{
public:
    static constexpr int NameSize = 100;

    // The name is cut to 99 characters.
    explicit FX3ErrorReport(const char* name);
    ~FX3ErrorReport() = default;

    const char* Name() const override { return name_; }
    int32_t Value1() const override { return value1_; }
    int32_t Value2() const override { return value2_; }
    uint16_t Value3() const override { return value3_; }

    void Set(int32_t value1, int32_t value2, uint16_t value3);

private:
    char name_[NameSize] = {};
    int32_t value1_ = 0;
    int32_t value2_ = 0;
    uint16_t value3_ = 0;
};

} // namespace VexaCore
