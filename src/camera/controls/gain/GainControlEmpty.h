#pragma once

#include "VexaExport.h"
#include "camera/controls/gain/IGainControl.h"

namespace VexaCore {

// The gain of a camera without a gain control: both operations answer 5 and write nothing.
//
// App is the process-wide instance, constant-initialised and never deleted. Factories may also
// hand out owned instances.
class VEXA_API GainControlEmpty : public IGainControl
{
public:
    constexpr GainControlEmpty() = default;

    int GetGain(bool preview, int* gain, int* offset) override;
    int SetGain(bool preview, int gain, int offset) override;

    static GainControlEmpty App;
};

}   // namespace VexaCore
