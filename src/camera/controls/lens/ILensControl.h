#pragma once

#include "VexaExport.h"
#include "core/events/IDisposable.h"

namespace VexaCore {

// An electronically controlled lens on the camera's mount: aperture and focus. Results as for
// every control; 6 until the lens is initialised. The camera owns its control and deletes it
// through IDisposable.
class VEXA_API ILensControl : public IDisposable
{
public:
    virtual int InitializeLens() = 0;
    virtual int SetLensAperture(int aperture) = 0;
    virtual int GetLensAperture(int* aperture) = 0;
    virtual int SetLensFocus(int focus) = 0;
    virtual int GetLensFocus(int* focus) = 0;
    // The two aperture limits, then the two focus limits.
    virtual int GetLensLimits(int* apertureLimitOne, int* apertureLimitTwo, int* focusLimitOne,
                              int* focusLimitTwo) = 0;
};

}   // namespace VexaCore
