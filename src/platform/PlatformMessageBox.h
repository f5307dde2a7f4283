#pragma once

#include "VexaExport.h"

namespace VexaCore::Platform {

enum class MessageBoxKind
{
    OK,
    OKCancel,
    YesNo,
};

enum class MessageBoxAnswer
{
    OK,
    Cancel,
    Yes,
    No,
};

// Presents message boxes. A host installs a presenter (a dialog, a prompt, a log); without one
// the box goes to stderr as "caption: text", an OK box counts as shown, and the questions are
// answered Cancel and No: nobody is there to agree. Boxes may be asked for from any thread.
class VEXA_API PlatformMessageBox
{
public:
    using Presenter = MessageBoxAnswer (*)(void* context, const char* text, const char* caption,
                                           MessageBoxKind kind);

    // nullptr removes the presenter. Returns only once no box shown through an earlier
    // presenter is still up (boxes shown through the new one are not waited for), so the host
    // may free the old presenter's context right after. Called from inside a presenter, it
    // returns at once: it would wait for its own box.
    static void SetPresenter(Presenter presenter, void* context);
    static MessageBoxAnswer Show(const char* text, const char* caption, MessageBoxKind kind);
};

} // namespace VexaCore::Platform
