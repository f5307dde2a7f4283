#pragma once

#include "VexaExport.h"
#include "device/fx2/IParDevice.h"

namespace VexaCore {

// The parallel bus of a camera that has none: every operation answers false.
class VEXA_API ParDeviceEmpty : public IParDevice
{
public:
    bool Init(int index) override;
    bool InitUsingArray(ParModeInitDataType type) override;
    bool Out(const unsigned char* data, unsigned int count, bool wait) override;
    bool In(unsigned char* buffer, unsigned int count) override;
    bool SetTimeout(unsigned short ms) override;
};

} // namespace VexaCore
