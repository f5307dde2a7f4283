#pragma once

#include <atomic>

#include "VexaExport.h"

namespace VexaCore {

// Message boxes gated by one process-wide switch, off at load. A box is shown when the switch
// is on or the caller forces it; the presentation itself is the platform's (a host-installed
// presenter, or stderr). One process-wide instance, App.
class VEXA_API MessageBoxHelper
{
public:
    constexpr MessageBoxHelper() = default;
    MessageBoxHelper(const MessageBoxHelper&) = delete;
    MessageBoxHelper& operator=(const MessageBoxHelper&) = delete;

    void SetShowMessageBoxes(bool show) { show_.store(show); }
    bool GetShowMessageBoxes() const { return show_.load(); }

    // False without showing anything when neither force nor the switch is set; otherwise shows
    // an OK box, waits for the answer and returns true.
    bool ShowMessageBoxOK(const char* text, const char* caption, bool force);
    // Gated the same way; true only when the user chose OK.
    bool ShowMessageBoxOKCancel(const char* text, const char* caption, bool force);
    // Gated the same way; true only when the user chose Yes.
    bool ShowMessageBoxYesNo(const char* text, const char* caption, bool force);

    static MessageBoxHelper App;

private:
    std::atomic<bool> show_{false};
};

} // namespace VexaCore
