#pragma once

#include "VexaExport.h"
#include "camera/controls/blacklevel/IADCControl.h"

namespace VexaCore {

// The front end of a camera with nothing to configure: the operations do nothing and the
// getters read 0.
//
// App is the process-wide instance, constant-initialised and never deleted. Factories may also
// hand out owned instances.
class VEXA_API ADCControlEmpty : public IADCControl
{
public:
    constexpr ADCControlEmpty() = default;

    void Shutdown() override;
    void AssertADC() override;
    int GetPreviewGain() const override;
    void SetPreviewGain(int gain) override;
    int GetPreviewOffset() const override;
    void SetPreviewOffset(int offset) override;
    void SetPreviewOffsetValue(int value) override;
    int GetPreviewOffsetAdjustment(int level) const override;

    static ADCControlEmpty App;
};

}   // namespace VexaCore
