#pragma once

#include "VexaExport.h"
#include "camera/controls/preview/IPreviewControl.h"

namespace VexaCore {

// The preview control of a camera without preview: both setters are ignored and both flags read
// false. IsPreviewUpdated answers a publisher of its own that is never raised; it is made on
// first use (a publisher holds a mutex, which cannot be constant-initialised) and shared by App
// and every owned instance.
//
// App is the process-wide instance, constant-initialised and never deleted.
class VEXA_API PreviewControlEmpty : public IPreviewControl
{
public:
    constexpr PreviewControlEmpty() = default;

    void SetIsPreview(bool preview) override;
    bool GetIsPreview() const override;
    void SetUseUSBFastMode(bool fastMode) override;
    bool GetUseUSBFastMode() const override;
    IEventHandler* IsPreviewUpdated() override;

    static PreviewControlEmpty App;
};

}   // namespace VexaCore
