#pragma once

#include "VexaExport.h"
#include "platform/WindowHandle.h"

namespace VexaCore {

// The exposure-ready notification: the host names a window and a message once (Set), and the
// exposure thread posts it after each published image (Fire). One process-wide target is shared
// by the cameras that use it, so the last Set through any camera wins. It lives for the whole
// process and is never deleted through this interface.
class VEXA_API IWindowMessage
{
public:
    virtual void Set(HWND window, int message, int wParam, int lParam) = 0;
    virtual void Fire() = 0;

protected:
    ~IWindowMessage() = default;
};

}   // namespace VexaCore
