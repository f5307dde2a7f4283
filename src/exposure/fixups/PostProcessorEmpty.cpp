/*
 * Holds no state and ignores its arguments, so the one shared instance can serve several cameras
 * at once without a lock.
 */
#include "exposure/fixups/PostProcessorEmpty.h"

namespace VexaCore {

constinit PostProcessorEmpty PostProcessorEmpty::App;

void PostProcessorEmpty::SetProcessingFlags(int)
{}

int PostProcessorEmpty::GetProcessingFlags()
{
    return 0;
}

void PostProcessorEmpty::SetPreChargeOffset(int)
{}

int PostProcessorEmpty::GetPreChargeOffset()
{
    return 0;
}

void PostProcessorEmpty::Process(ImageInfo, unsigned short*, bool, bool)
{}

}   // namespace VexaCore
