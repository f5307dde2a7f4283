/*
 * Puts a family's exposure control on top of a simulated camera, so that its commands pass through
 * the rig's devices. BeginExposure starts the rig, then makes the guide port and ADC double, and
 * last the control that points to them all. Pixels reads the result back after a download.
 */
#include "support/exposure/Fx2ExposureRigFixture.h"

#include "camera/controls/guiding/GuidingControlFactory.h"
#include "exposure/buffers/IImageBuffer.h"
#include "exposure/fx2/ExposureControlBrivo.h"
#include "exposure/fx2/ExposureControlSonySci.h"
#include "exposure/fx2/ExposureControlStandard.h"
#include "exposure/fx2/ExposureControlZelk.h"
#include "sim/usb/SimFx2Board.h"

namespace VexaTest {

Fx2CameraRig& Fx2ExposureRigFixture::BeginExposure(VexaCore::VexaCameraType type, int width,
                                                   int height)
{
    using namespace VexaCore;
    // The old control points into the previous rig, so it must be gone before Begin replaces that
    // rig.
    exposure.reset();
    Fx2CameraRig& rig = Begin(type);
    rig.details.SetWidthAndHeight(width, height);
    Fx2Devices& d = *rig.devices;
    guiding.reset(GuidingControlFactory::Create(type, true, &rig.io, &d.sci, rig.commands.get(),
                                                &d.kv, &rig.brivo));
    adc = std::make_unique<AdcDouble>(&rig.journal);
    // Begin has set up the inherited control, the sensor-command object. It is lent as a plain
    // pointer and stays owned by the base fixture.
    IManagableVexaCameraControl* sensor = control.get();
    switch (type) {
        case VexaCameraType::CameraTypeZelk:
            exposure = std::make_unique<ExposureControlZelk>(
                &rig.details, sensor, rig.commands.get(), &d.fx2, &d.par, guiding.get(), false);
            break;
        case VexaCameraType::CameraTypeBrivo:
            exposure = std::make_unique<ExposureControlBrivo>(
                &rig.details, sensor, &d.kv, &rig.brivo, &d.fx2, rig.commands.get(), &d.par,
                adc.get(), &blackLevel, guiding.get(), false);
            break;
        case VexaCameraType::CameraTypeSciCam:
        case VexaCameraType::CameraTypeSonySci:
            exposure = std::make_unique<ExposureControlSonySci>(
                &rig.details, sensor, &d.sci, &d.spi, &d.fx2, rig.commands.get(), &d.par,
                type == VexaCameraType::CameraTypeSciCam, guiding.get(), false);
            break;
        // Every type not named above gets the standard control.
        default:
            exposure = std::make_unique<ExposureControlStandard>(
                &rig.details, sensor, rig.commands.get(), &d.fx2, &d.par, guiding.get(), false);
            break;
    }
    exposure->SetCameraIO(&rig.io);
    // The input is set on the new rig's board, so this has to follow Begin. The value holds the
    // ready pin's bit alone.
    if (type == VexaCameraType::CameraTypeSciCam)
        rig.Board().WithPorts([](VexaSim::SimFx2Ports& ports) {
            ports.SetInputs(0, 1 << ExposureControlSonySci::ReadyPin);
        });
    return rig;
}

std::vector<uint16_t> Fx2ExposureRigFixture::Pixels(size_t words) const
{
    // Needs a BeginExposure first, and words no greater than the buffer's length, since nothing
    // here checks it. The result is a copy that later downloads don't alter.
    const uint16_t* p = exposure->GetImageBuffer()->Pixels();
    return std::vector<uint16_t>(p, p + words);
}

}   // namespace VexaTest
