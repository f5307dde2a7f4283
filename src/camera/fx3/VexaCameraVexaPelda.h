#pragma once

#include <cstdint>

#include "VexaExport.h"
#include "camera/fx3/VexaCameraFX3Base.h"
#include "device/fx3/FX3FPGAPowerUp.h"
#include "exposure/fx3/ExposureThreadFX3PixelCorrectorVexaPelda.h"

namespace VexaCore {

// The Pelda cameras (4644 x 3506 in the details, a 4776 x 3534 read-out, 3.8 µm): 0xDFC1,
// 0xDFC3 (whose options and corrector know its packed transfer) and 0xDFC6. Fast mode.
//
// Embeds its power-up object (no register set-up) and pixel corrector, which the thread
// borrows: the destructor tears the camera down first.
class VEXA_API VexaCameraVexaPelda : public VexaCameraFX3Base
{
public:
    static constexpr uint16_t ProPID = 0xDFC3;

    VexaCameraVexaPelda(void* handle, ILibUSBDevice* device, uint16_t productID);
    ~VexaCameraVexaPelda() override;

    bool HasFastMode() override { return true; }
    bool StartFastExposure(int milliseconds) override { return StartFastOnThread(milliseconds); }
    bool SetFastCallback(FastModeCallback callback) override
    {
        return SetFastCallbackOnThread(callback);
    }

    // The display name of a product ID ("" for one that is no Pelda).
    static const char* Description(uint16_t productID);

private:
    FX3FPGAPowerUp powerUp_;
    ExposureThreadFX3PixelCorrectorVexaPelda corrector_;
};

}   // namespace VexaCore
