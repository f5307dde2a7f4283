#pragma once

#include "VexaExport.h"
#include "device/fx2/IBrivoConfig.h"

namespace VexaCore {

// One configuration byte, 0 at construction. Used under the camera's I/O lock only.
class VEXA_API BrivoConfig : public IBrivoConfig
{
public:
    void Set(int value) override;
    void Reset() override;
    void OrEquals(int bits) override;
    void AndEquals(int bits) override;
    unsigned char GetValue() override;

private:
    unsigned char value_ = 0;
};

} // namespace VexaCore
