#pragma once

#include <memory>
#include <string>
#include <vector>

#include "camera/control/VexaCameraControlBase.h"
#include "camera/control/VexaCameraControlBrivo.h"
#include "camera/control/VexaCameraControlSciCam.h"
#include "camera/control/VexaCameraControlSonySci.h"
#include "camera/control/VexaCameraControlStandard.h"
#include "camera/control/VexaCameraControlZelk.h"
#include "camera/controls/shutter/IShutterControl.h"
#include "support/camera/Fx2CameraFixture.h"
#include "support/common/HexText.h"
#include "support/common/RecordingLog.h"
#include "support/exposure/ExposureFields.h"

namespace VexaTest {

// The exposure details a read-out reads, as plain fields (the sensor tests' name).
using PlainExposure = ExposureFields;

// A shutter that journals each OpenShutter (with whether the I/O lock was held).
class ShutterDouble : public VexaCore::IShutterControl
{
public:
    CallJournal* journal = nullptr;

    bool CanControlShutter() const override { return true; }
    int OpenShutter() override
    {
        journal->Record("Shutter", "OpenShutter");
        return 0;
    }
    int CloseShutter() override { return 0; }
    bool CanSetShutterSpeed() const override { return false; }
    int GetShutterSpeed() const override { return -1; }
    int SetShutterSpeed(int) override { return 5; }
};

// An FX2 camera's sensor-command object on its rig: Begin starts the rig of a family and builds
// the family's object over it as the camera does; the log is recorded.
class SensorCommandFixture : public Fx2CameraFixture
{
protected:
    void TearDown() override
    {
        control.reset();
        Fx2CameraFixture::TearDown();
    }

    Fx2CameraRig& Begin(VexaCore::VexaCameraType type)
    {
        control.reset();
        Fx2CameraRig& rig = Start(type);
        shutter.journal = &rig.journal;
        control = Make(rig);
        log.Clear();
        return rig;
    }

    std::unique_ptr<VexaCore::VexaCameraControlBase> Make(Fx2CameraRig& rig)
    {
        using namespace VexaCore;
        Fx2Devices& d = *rig.devices;
        switch (rig.Type()) {
            case VexaCameraType::CameraTypeZelk:
                return std::make_unique<VexaCameraControlZelk>(
                    &rig.details, &rig.io, rig.commands.get(), &d.fx2, &shutter);
            case VexaCameraType::CameraTypeBrivo:
                return std::make_unique<VexaCameraControlBrivo>(&rig.details, &rig.io, &d.kv,
                                                                &rig.brivo, &d.fx2);
            case VexaCameraType::CameraTypeSciCam:
                return std::make_unique<VexaCameraControlSciCam>(&rig.details, &rig.io, &d.sci,
                                                                 rig.sender.get(), &d.fx2);
            case VexaCameraType::CameraTypeSonySci:
                return std::make_unique<VexaCameraControlSonySci>(&rig.details, &rig.io, &d.sci,
                                                                  rig.sender.get(), &d.spi);
            default:
                return std::make_unique<VexaCameraControlStandard>(&rig.details, &rig.io,
                                                                   rig.sender.get(), &d.fx2, 1, 1);
        }
    }

    // What the camera saw (Fx2CameraRig::Steps), shutter openings included.
    std::vector<std::string> Steps() { return Rig().Steps(); }
    std::vector<std::string> Unlocked() { return Rig().Unlocked(); }

    RecordingLog log;
    ShutterDouble shutter;
    std::unique_ptr<VexaCore::VexaCameraControlBase> control;
};

}   // namespace VexaTest
