#pragma once

#include <atomic>

#include "VexaExport.h"
#include "camera/controls/blacklevel/IBlackLevelControl.h"
#include "core/events/EventHandler.h"

namespace VexaCore {

// The black level of every family but Brivo: the camera cannot adjust it, so allowing answers 5
// and changes nothing; the optimum is only stored and read back. Owned by its camera.
class VEXA_API BlackLevelControlStandard : public IBlackLevelControl
{
public:
    static constexpr int DefaultOptimum = 2500;

    BlackLevelControlStandard() = default;

    int SetAllowAdjustment(bool allow) override;
    bool GetAllowAdjustment() const override;
    void SetBlackLevelOptimum(int optimum) override;
    int GetBlackLevelOptimum() const override;
    IEventHandler* Updated() override;

private:
    EventHandler updated_;
    // Set on the facade's thread, read by the exposure thread.
    std::atomic<int> optimum_{DefaultOptimum};
};

}   // namespace VexaCore
