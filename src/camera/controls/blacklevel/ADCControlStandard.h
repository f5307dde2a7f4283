#pragma once

#include "VexaExport.h"
#include "camera/controls/blacklevel/IADCControl.h"

namespace VexaCore {

// The front end of every family whose ADC needs no configuration from the host: it answers as
// ADCControlEmpty (nothing done, getters 0) but is a part of its own, built for and owned by
// each camera.
class VEXA_API ADCControlStandard : public IADCControl
{
public:
    ADCControlStandard() = default;

    void Shutdown() override {}
    void AssertADC() override {}
    int GetPreviewGain() const override { return 0; }
    void SetPreviewGain(int) override {}
    int GetPreviewOffset() const override { return 0; }
    void SetPreviewOffset(int) override {}
    void SetPreviewOffsetValue(int) override {}
    int GetPreviewOffsetAdjustment(int) const override { return 0; }
};

}   // namespace VexaCore
