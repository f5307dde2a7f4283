/*
 * Ignores preview requests yet still gives listeners an event to attach to, so callers need no
 * null check.
 */
#include "camera/controls/preview/PreviewControlEmpty.h"

#include "core/events/EventHandler.h"

namespace VexaCore {

constinit PreviewControlEmpty PreviewControlEmpty::App;

void PreviewControlEmpty::SetIsPreview(bool)
{}

bool PreviewControlEmpty::GetIsPreview() const
{
    return false;
}

void PreviewControlEmpty::SetUseUSBFastMode(bool)
{}

bool PreviewControlEmpty::GetUseUSBFastMode() const
{
    return false;
}

IEventHandler* PreviewControlEmpty::IsPreviewUpdated()
{
    // The language makes this first construction thread-safe.
    static EventHandler never;
    return &never;
}

}   // namespace VexaCore
