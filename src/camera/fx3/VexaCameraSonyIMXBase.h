#pragma once

#include <cstdint>
#include <memory>

#include "VexaExport.h"
#include "camera/fx3/VexaCameraFX3Base.h"
#include "device/fx3/FX3FPGAPowerUp.h"
#include "device/fx3/FX3FPGARegisterSetupBase.h"

namespace VexaCore {

class CameraSpecificOptionsBase;
class IExposureThreadFX3PixelCorrector;

// The parts a Sony model makes before its base, in the order their traffic must run: the
// FX3 device first, then the option set over it, the register set-up (which may read the
// option set) and the pixel corrector. Raw until the base takes them on its first line.
struct SonyIMXParts
{
    IFX3Device* fx3 = nullptr;
    CameraSpecificOptionsBase* options = nullptr;
    FX3FPGARegisterSetupBase* setup = nullptr;
    IExposureThreadFX3PixelCorrector* corrector = nullptr;
};

// The Sony IMX cameras: the common FX3 start-up with the model's register set-up inside the
// power-up, the option set reloading its FPGA version, the bridge's debug buffer and error
// counters after the thread, then a logging-only check of the sensor's registers. Fast mode
// (refused by the IMX455, whose sensor cannot stream).
//
// The register set-up, the option set and the pixel corrector are made by the caller before
// this constructor runs (the option set's traffic precedes the configuration, and the IMX455
// set-up reads that set's custom gain) and are owned here from the first member on, so a
// failed start-up frees them. The embedded power-up object and the wait policy too. Threads
// borrow the set-up, corrector, policy and power-up: the destructor tears the camera down
// first.
class VEXA_API VexaCameraSonyIMXBase : public VexaCameraFX3Base
{
public:
    static constexpr uint16_t IMX455PID = 0xDFC8;
    static constexpr uint16_t IMX428PID = 0xDFC2;
    static constexpr int IMX428CheckReads = 214;
    static constexpr int IMX455CheckReads = 100;

    VexaCameraSonyIMXBase(void* handle, ILibUSBDevice* device, const unsigned char* bitstream,
                          int length, bool coolingOff, int width, int height, float xPixelSize,
                          float yPixelSize, const char* description, uint16_t productID,
                          FX3FPGARegisterSetupBase* setup, CameraSpecificOptionsBase* options,
                          IFX3Device* fx3, IExposureThreadFX3PixelCorrector* corrector, bool half);
    ~VexaCameraSonyIMXBase() override;

    bool HasFastMode() override { return true; }
    bool StartFastExposure(int milliseconds) override;
    bool SetFastCallback(FastModeCallback callback) override
    {
        return SetFastCallbackOnThread(callback);
    }

    uint16_t ProductID() const { return productID_; }

    // The FX3 device a Sony model's parts are made over before the base: the one given, or a
    // new FX3Device over the libusb device (owned by the camera from then on).
    static IFX3Device* DeviceFor(ILibUSBDevice* device, IFX3Device* fx3);

private:
    // Reads the sensor registers the model's check covers and logs the ones that differ.
    void CheckRegisters();
    bool ReadRegister(uint8_t chip, uint8_t address, uint8_t& value);
    bool ReadWideRegister(uint16_t address, uint8_t& value);

    std::unique_ptr<FX3FPGARegisterSetupBase> setup_;
    std::unique_ptr<CameraSpecificOptionsBase> options_;
    std::unique_ptr<IExposureThreadFX3PixelCorrector> corrector_;
    uint16_t productID_;
    FX3FPGAPowerUp powerUp_;
};

}   // namespace VexaCore
