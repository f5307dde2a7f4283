/*
 * Describes the Pelda models to the FX3 base and starts the camera. The constructor passes the
 * model values and the parts to StartUp, whose result decides whether the camera counts as
 * initialised. Product IDs differ only in the description and the ProPID flag.
 */
#include "camera/fx3/VexaCameraVexaPelda.h"

#include "camera/options/CameraSpecificOptionsVexaPelda.h"
#include "device/images/VexaPeldaFirmwareFile.h"
#include "exposure/fx3/ExposureThreadFX3WaitTimeVexaPelda.h"

namespace VexaCore {

namespace {
FX3CameraModel PeldaModel(uint16_t productID)
{
    FX3CameraModel model;
    model.bitstream = VexaPeldaFirmwareFile::Bytes();
    model.bitstreamLength = VexaPeldaFirmwareFile::NmrByte();
    // The write codes of debug lines 0 and 1, set before the FPGA is configured.
    model.commands[0] = {0x801, 0x8C};
    model.commands[1] = {0x802, 0x8D};
    model.commandCount = 2;
    model.versionFormat = "Pelda Version FX3: %d.%d.%d FPGA %d.%d.%d";
    model.debugInfo = FX3CameraModel::DebugInfo::Always;
    model.width = 4644;
    model.height = 3506;
    // The read-out is 132 columns and 28 rows larger than the size above.
    model.readoutWidth = 4776;
    model.readoutHeight = 3534;
    model.xPixelSize = model.yPixelSize = 3.8f;
    model.description = VexaCameraVexaPelda::Description(productID);
    return model;
}
}   // namespace

const char* VexaCameraVexaPelda::Description(uint16_t productID)
{
    switch (productID) {
        case 0xDFC1:
            return "Pelda 16";
        case ProPID:
            return "Pelda 16 Pro";
        case 0xDFC6:
            return "Pelda 16 OEM";
        default:
            return "";
    }
}

// The base receives the address of powerUp_ before that member is constructed, so its constructor
// may keep the pointer but not use it.
VexaCameraVexaPelda::VexaCameraVexaPelda(void* handle, ILibUSBDevice* device, uint16_t productID)
    : VexaCameraFX3Base(handle, device, &powerUp_, nullptr),
      powerUp_(Fx3(), nullptr, false),
      corrector_(productID == ProPID)
{
    FX3CameraParts parts;
    IFX3Device* fx3 = Fx3();
    parts.makeOptions = [fx3, productID] {
        return new CameraSpecificOptionsVexaPelda(fx3, productID == ProPID);
    };
    parts.waitTime = std::make_unique<ExposureThreadFX3WaitTimeVexaPelda>();
    parts.corrector = &corrector_;
    // The manager deletes a camera whose IsInit is false and tries again.
    if (StartUp(PeldaModel(productID), std::move(parts)))
        SetIsInit(true);
}

VexaCameraVexaPelda::~VexaCameraVexaPelda()
{
    // Members are destroyed before the base destructor runs, which would be too late for this.
    Teardown();
}

}   // namespace VexaCore
