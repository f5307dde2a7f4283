#pragma once

#include "VexaExport.h"
#include "exposure/threads/IWindowMessage.h"

namespace VexaCore {

// The exposure-ready message of a camera that posts none: Set and Fire do nothing. Stateless,
// so one object may serve any number of cameras and threads.
class VEXA_API WindowMessageEmpty : public IWindowMessage
{
public:
    constexpr WindowMessageEmpty() = default;
    ~WindowMessageEmpty() = default;

    void Set(HWND window, int message, int wParam, int lParam) override;
    void Fire() override;
};

}   // namespace VexaCore
