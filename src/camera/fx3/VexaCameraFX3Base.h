#pragma once

#include <memory>

#include "VexaExport.h"
#include "camera/base/VexaCameraLibUSBBase.h"
#include "camera/fx3/FX3CameraModel.h"
#include "device/fx3/FX3FPGA.h"

namespace VexaCore {

class ExposureThreadFX3;
class FX3Device;
class IFX3Device;
class IFX3FPGAPowerUp;

// What every camera behind an FX3 bridge shares: the FX3 device, the FPGA over it, the
// power-up object the model embeds, the exposure entry points and the one start-up routine of
// the FPGA models (StartUp over the model's record).
//
// Ownership. The FX3 device is the one given or, when none is given, a new FX3Device over the
// libusb device; a given FX3Device is owned like a new one, while a given device of another
// implementation (a test double) is borrowed, because the device interface cannot be deleted
// through. The FPGA object (its status read once here) is owned. The power-up object is
// borrowed: the model embeds it and lends its address before it is built, and it is used
// only from StartUp on. Parts and threads borrow all three, so the destructor tears the camera
// down first; a model that lends its own members to parts does the same in its destructor.
//
// Reopen-on-resume is set: a resumed FX3 camera opens, configures and claims the device itself.
class VEXA_API VexaCameraFX3Base : public VexaCameraLibUSBBase
{
public:
    VexaCameraFX3Base(void* handle, ILibUSBDevice* device, IFX3FPGAPowerUp* powerUp,
                      IFX3Device* fx3);
    ~VexaCameraFX3Base() override;

    // Hand the request to the exposure thread with the live settings and its awaiting-trigger
    // flag, and answer its verdict; without a thread all three answer false.
    bool StartExposure(float seconds) override;
    bool StartOverlappedExposure() override;
    bool StopExposure() override;

    IFX3Device* Fx3() const { return fx3_; }
    FX3FPGA& Fpga() { return fpga_; }
    // The FX3 exposure thread once the start-up has made it, else null.
    ExposureThreadFX3* Fx3Thread() const { return fx3Thread_; }

protected:
    // Steps common to the FPGA models, in order: open and claim, the value writes before
    // configuring, the bitstream and the configuration (with the power-up), the version block
    // and debug information, serial number and colour, details, subframe and bins, then the
    // parts: option set, EEPROM device, firmware uploader, cooler, wait policy and the started
    // exposure thread. Answers false when it stopped early (configuration failed, or the
    // thread's buffers could not be had); the camera is then not initialised. Does not mark the
    // camera initialised: the model finishes its own steps first.
    bool StartUp(const FX3CameraModel& model, FX3CameraParts parts);

    // Fast mode of the models that have it.
    bool StartFastOnThread(int milliseconds);
    bool SetFastCallbackOnThread(FastModeCallback callback);

    // The EEPROM device over the FX3 device and the firmware uploader over it, both owned.
    void InstallEEPROMParts();

private:
    void ReadDetails(const FX3CameraModel& model);
    void LogVersionAndDebugInfo(const FX3CameraModel& model);

    std::unique_ptr<FX3Device> ownedFx3_;
    IFX3Device* fx3_;
    FX3FPGA fpga_;
    IFX3FPGAPowerUp* powerUp_;
    ExposureThreadFX3* fx3Thread_ = nullptr;
};

}   // namespace VexaCore
