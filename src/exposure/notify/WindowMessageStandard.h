#pragma once

#include <mutex>

#include "VexaExport.h"
#include "exposure/threads/IWindowMessage.h"

namespace VexaCore {

// The exposure-ready message posted to a host's message window (platform/MessageWindow). Set
// stores the target and the three values; Fire posts them, never waiting beyond the queue's
// short lock. A null window or a refused post (unknown handle, full queue) is ignored: the host
// learns of the image by polling as well. Both take the object's own mutex, so a Set on a
// caller's thread and a Fire on an exposure thread never see half a target. Constant-initialised
// with all four values zero, so the process-wide instance exists before any code runs.
class VEXA_API WindowMessageStandard : public IWindowMessage
{
public:
    constexpr WindowMessageStandard() = default;
    ~WindowMessageStandard() = default;
    WindowMessageStandard(const WindowMessageStandard&) = delete;
    WindowMessageStandard& operator=(const WindowMessageStandard&) = delete;

    void Set(HWND window, int message, int wParam, int lParam) override;
    void Fire() override;

private:
    std::mutex mutex_;
    HWND window_ = nullptr;
    int message_ = 0;
    int wParam_ = 0;
    int lParam_ = 0;
};

}   // namespace VexaCore
