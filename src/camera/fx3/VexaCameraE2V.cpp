/*
 * Starts the 528 x 528 camera by filling in a model and passing it to the base class's StartUp,
 * with a wait policy and a pixel corrector but no option set. The option set follows once StartUp
 * has made the exposure thread it needs, and only then is the camera marked as initialised.
 */
#include "camera/fx3/VexaCameraE2V.h"

#include "camera/options/CameraSpecificOptionsE2V.h"
#include "core/diagnostics/DebugHelper.h"
#include "device/images/E2VFirmwareFile.h"
#include "exposure/fx3/ExposureThreadFX3.h"
#include "exposure/fx3/ExposureThreadFX3WaitTimeE2V.h"

namespace VexaCore {

namespace {
FX3CameraModel E2VModel()
{
    FX3CameraModel model;
    model.bitstream = E2VFirmwareFile::Bytes();
    model.bitstreamLength = E2VFirmwareFile::NmrByte();
    model.versionFormat = "E2V FX3: %d.%d.%d FPGA %d.%d.%d";
    model.debugInfo = FX3CameraModel::DebugInfo::AfterVersion;
    model.configureFailedLine = "*** VexaCameraE2V - Constructor - Failed 1!!";
    model.width = model.readoutWidth = VexaCameraE2V::SensorSize;
    model.height = model.readoutHeight = VexaCameraE2V::SensorSize;
    model.xPixelSize = model.yPixelSize = 3.8f;
    model.description = "E2V";
    return model;
}
}   // namespace

// The base is built before powerUp_ exists, so it may only store the address. The null device
// makes the base create its own, which powerUp_ then receives through Fx3().
VexaCameraE2V::VexaCameraE2V(void* handle, ILibUSBDevice* device)
    : VexaCameraFX3Base(handle, device, &powerUp_, nullptr),
      powerUp_(Fx3(), nullptr, false),
      corrector_(SensorSize, SensorSize, true)
{
    DebugHelper::App()->WriteLine("*** VexaCameraE2V - Constructor!!");
    FX3CameraParts parts;
    parts.waitTime = std::make_unique<ExposureThreadFX3WaitTimeE2V>(OptionsSlot());
    parts.corrector = &corrector_;
    if (!StartUp(E2VModel(), std::move(parts)))
        return;
    InstallCameraSpecificOptions(new CameraSpecificOptionsE2V(Fx3(), Fx3Thread()));
    SetIsInit(true);
    DebugHelper::App()->WriteLine("*** VexaCameraE2V - Constructor!! - Done!");
}

VexaCameraE2V::~VexaCameraE2V()
{
    Teardown();
}

}   // namespace VexaCore
