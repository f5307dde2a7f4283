#pragma once

#include "VexaExport.h"
#include "camera/options/ICameraSpecificOptions.h"

namespace VexaCore {

// The option table of a camera without options: nothing is offered, GetData and SetData
// answer 1 (out-length 0), GetOptionValue sets false and answers false.
//
// App is the process-wide instance, constant-initialised and never deleted; it is the camera
// base's default.
class VEXA_API CameraSpecificOptionsEmpty : public ICameraSpecificOptions
{
public:
    constexpr CameraSpecificOptionsEmpty() = default;

    bool HasCameraSpecificOption(uint16_t id) override;
    int GetData(uint16_t id, uint8_t* buffer, int length, int& outLength) override;
    int SetData(uint16_t id, const uint8_t* buffer, int length) override;
    bool GetOptionValue(uint16_t id, bool& value) override;

    static CameraSpecificOptionsEmpty App;
};

}   // namespace VexaCore
