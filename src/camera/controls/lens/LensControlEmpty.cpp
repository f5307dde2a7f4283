/*
 * A null object: every method returns a constant and ignores its arguments, so output pointers may
 * be null.
 */
#include "camera/controls/lens/LensControlEmpty.h"

#include "camera/controls/ControlResult.h"

namespace VexaCore {

constinit LensControlEmpty LensControlEmpty::App;

int LensControlEmpty::InitializeLens()
{
    // Differs from the other operations on purpose of meaning: 5 says there is no lens to
    // initialise, while 6 is the usual answer before initialisation.
    return ControlResult::NoFunction;
}

int LensControlEmpty::SetLensAperture(int)
{
    return ControlResult::NotInitialised;
}

int LensControlEmpty::GetLensAperture(int*)
{
    return ControlResult::NotInitialised;
}

int LensControlEmpty::SetLensFocus(int)
{
    return ControlResult::NotInitialised;
}

int LensControlEmpty::GetLensFocus(int*)
{
    return ControlResult::NotInitialised;
}

int LensControlEmpty::GetLensLimits(int*, int*, int*, int*)
{
    return ControlResult::NotInitialised;
}

}   // namespace VexaCore
