#pragma once

#include "VexaExport.h"
#include "exposure/fixups/IPostProcessor.h"

namespace VexaCore {

// The post-processor of a camera without one: flags and offset read 0, the setters and Process
// do nothing.
//
// App is the process-wide instance, constant-initialised and never deleted.
class VEXA_API PostProcessorEmpty : public IPostProcessor
{
public:
    constexpr PostProcessorEmpty() = default;

    void SetProcessingFlags(int flags) override;
    int GetProcessingFlags() override;
    void SetPreChargeOffset(int offset) override;
    int GetPreChargeOffset() override;
    void Process(ImageInfo info, unsigned short* pixels, bool fixBanding, bool hiRes) override;

    static PostProcessorEmpty App;
};

}   // namespace VexaCore
