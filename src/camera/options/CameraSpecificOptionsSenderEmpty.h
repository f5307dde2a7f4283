#pragma once

#include "VexaExport.h"
#include "camera/options/ICameraSpecificOptionsSender.h"

namespace VexaCore {

// The sender of a camera without option settings: SendSettings answers false.
class VEXA_API CameraSpecificOptionsSenderEmpty : public ICameraSpecificOptionsSender
{
public:
    constexpr CameraSpecificOptionsSenderEmpty() = default;

    bool SendSettings() override;
};

}   // namespace VexaCore
