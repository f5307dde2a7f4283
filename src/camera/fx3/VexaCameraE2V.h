#pragma once

#include "VexaExport.h"
#include "camera/fx3/VexaCameraFX3Base.h"
#include "device/fx3/FX3FPGAPowerUp.h"
#include "exposure/fx3/ExposureThreadFX3PixelCorrectorE2V.h"

namespace VexaCore {

// The E2V camera (528 x 528, 3.8 µm). Its option set needs the exposure thread's trigger
// control, so the thread is made while the camera's option table is still the null one and
// keeps it; the E2V set made after it becomes the camera's table, which the wait policy reads
// through the camera's option slot. No fast mode.
//
// Embeds its power-up object (no register set-up) and pixel corrector, which the thread
// borrows: the destructor tears the camera down first.
class VEXA_API VexaCameraE2V : public VexaCameraFX3Base
{
public:
    static constexpr int SensorSize = 528;

    VexaCameraE2V(void* handle, ILibUSBDevice* device);
    ~VexaCameraE2V() override;

private:
    FX3FPGAPowerUp powerUp_;
    ExposureThreadFX3PixelCorrectorE2V corrector_;
};

}   // namespace VexaCore
