#pragma once

#include "VexaExport.h"
#include "camera/controls/blacklevel/IBlackLevelControl.h"

namespace VexaCore {

// The black level of a camera without one: allowing answers 5, the flag reads false, the
// optimum reads -1 and setting it is ignored. Updated answers a publisher of its own that is
// never raised; it is made on first use (a publisher holds a mutex, which cannot be constant-
// initialised) and shared by App and every owned instance.
//
// App is the process-wide instance, constant-initialised and never deleted.
class VEXA_API BlackLevelControlEmpty : public IBlackLevelControl
{
public:
    constexpr BlackLevelControlEmpty() = default;

    int SetAllowAdjustment(bool allow) override;
    bool GetAllowAdjustment() const override;
    void SetBlackLevelOptimum(int optimum) override;
    int GetBlackLevelOptimum() const override;
    IEventHandler* Updated() override;

    static BlackLevelControlEmpty App;
};

}   // namespace VexaCore
