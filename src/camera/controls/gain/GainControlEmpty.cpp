/*
 * Answers both gain operations with NoFunction and leaves the caller's outputs untouched, so they
 * keep their earlier values.
 */
#include "camera/controls/gain/GainControlEmpty.h"

#include "camera/controls/ControlResult.h"

namespace VexaCore {

constinit GainControlEmpty GainControlEmpty::App;

int GainControlEmpty::GetGain(bool, int*, int*)
{
    return ControlResult::NoFunction;
}

int GainControlEmpty::SetGain(bool, int, int)
{
    return ControlResult::NoFunction;
}

}   // namespace VexaCore
