#pragma once

#include <atomic>

#include "VexaExport.h"
#include "camera/controls/preview/IPreviewControl.h"
#include "core/events/EventHandler.h"

namespace VexaCore {

// The preview and USB fast-mode flags of one camera, both false at first. A change of the
// preview flag raises IsPreviewUpdated synchronously on the setter's thread (the Brivo ADC
// control listens); the fast-mode flag changes silently. Built by the family constructors and
// owned by the camera; the camera's exposure settings answer their preview flag from it.
//
// The flags are set under the camera lock and read by the exposure thread without one, so they
// are relaxed atomics; exchanging the preview flag makes one change raise one event.
class VEXA_API PreviewControl : public IPreviewControl
{
public:
    PreviewControl() = default;

    void SetIsPreview(bool preview) override;
    bool GetIsPreview() const override;
    void SetUseUSBFastMode(bool fastMode) override;
    bool GetUseUSBFastMode() const override;
    IEventHandler* IsPreviewUpdated() override;

private:
    std::atomic<bool> preview_{false};
    std::atomic<bool> fastMode_{false};
    EventHandler updated_;
};

}   // namespace VexaCore
