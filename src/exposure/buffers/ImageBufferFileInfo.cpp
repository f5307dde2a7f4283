/*
 * Copies the mapping name into the object's own array, so the caller's string need not outlive the
 * call.
 */
#include "exposure/buffers/ImageBufferFileInfo.h"

#include "platform/PlatformText.h"

namespace VexaCore {

void ImageBufferFileInfo::SetFileName(const char* name)
{
    Platform::PlatformText::Format(name_, NameSize, "%s", name == nullptr ? "" : name);
}

}   // namespace VexaCore
