#pragma once

#include <memory>
#include <vector>

#include "camera/controls/blacklevel/BlackLevelControlBrivo.h"
#include "camera/controls/guiding/IGuidingControl.h"
#include "exposure/fx2/ExposureControlBase.h"
#include "exposure/records/DownloadInfo.h"
#include "sim/usb/SimFx2ImageStream.h"
#include "sim/usb/SimFx2TriggerModel.h"
#include "support/camera/SensorCommandFixture.h"
#include "support/exposure/Fx2ExposureDoubles.h"

namespace VexaTest {

// An FX2 camera's exposure control on the simulated camera: Begin starts the family's rig and
// its sensor-command object (SensorCommandFixture) and builds the family's exposure control
// over the rig's real devices and command chain, as the camera does (heap buffers, the rig's
// FakeCameraIO given as the camera I/O lock). The guide port is the family's own
// (GuidingControlFactory), so stopping the guide relays before a read-out travels on the wire;
// the ADC is a double that journals into the rig's journal; the black level is a
// BlackLevelControlBrivo. SciCam's
// ready pin reads high. The rig's end (at the next Begin, at teardown) turns what the camera
// still holds (unread image bytes, an image never read out, unread replies) into violations.
class Fx2ExposureRigFixture : public SensorCommandFixture
{
protected:
    void TearDown() override
    {
        exposure.reset();
        SensorCommandFixture::TearDown();
    }

    Fx2CameraRig& BeginExposure(VexaCore::VexaCameraType type, int width, int height);

    VexaSim::SimFx2ImageStream& Image() { return Rig().Controller().Image(); }
    VexaSim::SimFx2TriggerModel& Trigger() { return Rig().Controller().Trigger(); }
    // The pixels of the current image buffer.
    std::vector<uint16_t> Pixels(size_t words) const;

    std::unique_ptr<VexaCore::ExposureControlBase> exposure;
    std::unique_ptr<VexaCore::IGuidingControl> guiding;
    std::unique_ptr<AdcDouble> adc;
    VexaCore::BlackLevelControlBrivo blackLevel;
    VexaCore::DownloadInfo info;
};

}   // namespace VexaTest
