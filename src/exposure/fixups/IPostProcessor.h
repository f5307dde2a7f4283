#pragma once

#include "VexaExport.h"
#include "core/events/IDisposable.h"
#include "exposure/records/ImageInfo.h"

namespace VexaCore {

// The last sensor-specific corrections of a downloaded image, run by the exposure thread after
// hot-pixel removal and column repair. Processing flags: bit 0 (1) linearise, bit 1 (2) fix
// banding; other bits have no effect. The host sets the flags and the pre-charge offset through
// the facade while the exposure thread reads them. The camera owns its post-processor and
// deletes it through IDisposable.
class VEXA_API IPostProcessor : public IDisposable
{
public:
    static constexpr int LineariseFlag = 1;
    static constexpr int FixBandingFlag = 2;

    virtual void SetProcessingFlags(int flags) = 0;
    virtual int GetProcessingFlags() = 0;
    virtual void SetPreChargeOffset(int offset) = 0;
    virtual int GetPreChargeOffset() = 0;
    // In place, over the image info describes.
    virtual void Process(ImageInfo info, unsigned short* pixels, bool fixBanding, bool hiRes) = 0;
};

}   // namespace VexaCore
