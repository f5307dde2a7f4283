#pragma once

#include "VexaExport.h"
#include "camera/controls/lens/ILensControl.h"

namespace VexaCore {

// The lens of a camera without one: initialising answers 5 (no such function) and the other
// operations 6 (not initialised), writing nothing.
//
// App is the process-wide instance, constant-initialised and never deleted. Factories may also
// hand out owned instances.
class VEXA_API LensControlEmpty : public ILensControl
{
public:
    constexpr LensControlEmpty() = default;

    int InitializeLens() override;
    int SetLensAperture(int aperture) override;
    int GetLensAperture(int* aperture) override;
    int SetLensFocus(int focus) override;
    int GetLensFocus(int* focus) override;
    int GetLensLimits(int* apertureLimitOne, int* apertureLimitTwo, int* focusLimitOne,
                      int* focusLimitTwo) override;

    static LensControlEmpty App;
};

}   // namespace VexaCore
