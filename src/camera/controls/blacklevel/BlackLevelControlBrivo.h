#pragma once

#include <atomic>

#include "VexaExport.h"
#include "camera/controls/blacklevel/IBlackLevelControl.h"
#include "core/events/EventHandler.h"

namespace VexaCore {

// The black level of the Brivo family, whose exposure control adjusts the ADC offset after each
// download while adjustment is allowed. A change of the allow flag raises Updated on the
// setter's thread (the ADC control listens); the optimum changes silently. Owned by its camera.
//
// The flag and the optimum are set under the camera lock and read by the exposure thread
// without one, so they are relaxed atomics; exchanging the flag makes one change raise one
// event even if two setters meet.
class VEXA_API BlackLevelControlBrivo : public IBlackLevelControl
{
public:
    static constexpr int DefaultOptimum = 2500;

    BlackLevelControlBrivo() = default;

    // Always 0.
    int SetAllowAdjustment(bool allow) override;
    bool GetAllowAdjustment() const override;
    void SetBlackLevelOptimum(int optimum) override;
    int GetBlackLevelOptimum() const override;
    IEventHandler* Updated() override;

private:
    std::atomic<bool> allow_{false};
    std::atomic<int> optimum_{DefaultOptimum};
    EventHandler updated_;
};

}   // namespace VexaCore
