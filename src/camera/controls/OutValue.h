#pragma once

namespace VexaCore {

// Writes value through an out-parameter of a control operation; a null out-parameter is skipped,
// so a host that does not want one value may pass null.
template <class T>
void SetOut(T* out, T value)
{
    if (out != nullptr)
        *out = value;
}

}   // namespace VexaCore
