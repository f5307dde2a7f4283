/*
 * Shows a box only when force or the shared switch allows it, then reduces the platform's answer
 * to a bool; for the two questions, false means either refused or never shown.
 */
#include "core/diagnostics/MessageBoxHelper.h"

#include "platform/PlatformMessageBox.h"

namespace VexaCore {

// Constant initialisation makes the instance usable from other files' static constructors,
// whatever their order.
constinit MessageBoxHelper MessageBoxHelper::App;

using Platform::MessageBoxAnswer;
using Platform::MessageBoxKind;
using Platform::PlatformMessageBox;

bool MessageBoxHelper::ShowMessageBoxOK(const char* text, const char* caption, bool force)
{
    if (!force && !GetShowMessageBoxes())
        return false;
    PlatformMessageBox::Show(text, caption, MessageBoxKind::OK);
    // The answer is dropped: true says the box was requested, not what the user chose.
    return true;
}

bool MessageBoxHelper::ShowMessageBoxOKCancel(const char* text, const char* caption, bool force)
{
    if (!force && !GetShowMessageBoxes())
        return false;
    return PlatformMessageBox::Show(text, caption, MessageBoxKind::OKCancel) == MessageBoxAnswer::OK;
}

bool MessageBoxHelper::ShowMessageBoxYesNo(const char* text, const char* caption, bool force)
{
    if (!force && !GetShowMessageBoxes())
        return false;
    return PlatformMessageBox::Show(text, caption, MessageBoxKind::YesNo) == MessageBoxAnswer::Yes;
}

} // namespace VexaCore
