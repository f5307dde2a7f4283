/*
 * Holds two independent flags as relaxed atomics; neither one orders access to other data.
 */
#include "camera/controls/preview/PreviewControl.h"

namespace VexaCore {

void PreviewControl::SetIsPreview(bool preview)
{
    // The exchange returns the old value, so setting true twice fires once, and listeners already
    // read the new value.
    if (preview_.exchange(preview, std::memory_order_relaxed) != preview)
        updated_.Fire();
}

bool PreviewControl::GetIsPreview() const
{
    return preview_.load(std::memory_order_relaxed);
}

void PreviewControl::SetUseUSBFastMode(bool fastMode)
{
    fastMode_.store(fastMode, std::memory_order_relaxed);
}

bool PreviewControl::GetUseUSBFastMode() const
{
    return fastMode_.load(std::memory_order_relaxed);
}

IEventHandler* PreviewControl::IsPreviewUpdated()
{
    return &updated_;
}

}   // namespace VexaCore
