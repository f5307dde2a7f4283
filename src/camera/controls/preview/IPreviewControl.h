#pragma once

#include "VexaExport.h"
#include "core/events/IDisposable.h"
#include "core/events/IEventHandler.h"

namespace VexaCore {

// Whether the camera reads out in preview mode and whether it uses the USB fast mode. The
// facade sets both under the camera lock; the exposure control reads them without a lock when
// it chooses the read-out (a read may see the old or the new value). The camera owns its
// control and deletes it through IDisposable.
class VEXA_API IPreviewControl : public IDisposable
{
public:
    virtual void SetIsPreview(bool preview) = 0;
    virtual bool GetIsPreview() const = 0;
    virtual void SetUseUSBFastMode(bool fastMode) = 0;
    virtual bool GetUseUSBFastMode() const = 0;
    // Raised on the setter's thread when the preview flag changes.
    virtual IEventHandler* IsPreviewUpdated() = 0;
};

}   // namespace VexaCore
