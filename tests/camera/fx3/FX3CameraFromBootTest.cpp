#include <gtest/gtest.h>

#include <memory>

#include "camera/fx3/VexaCameraSonyIMX428.h"
#include "device/usb/ILibUSBDevice.h"
#include "device/usb/LibUSBDeviceFilterStandard.h"
#include "device/usb/LibUSBDeviceListerWindows.h"
#include "device/usb/VexaUSBVendorID.h"
#include "platform/PlatformSleep.h"
#include "sim/usb/SimFx3Bridge.h"
#include "sim/usb/SimFx3CameraModel.h"
#include "sim/usb/SimLibUSB.h"
#include "support/common/RecordingLog.h"
#include "support/usb/FakeDetector.h"
#include "support/usb/SimBusFixture.h"

namespace VexaTest {
namespace {

using namespace VexaCore;

class FX3CameraFromBootTest : public SimBusFixture
{
protected:
    RecordingLog log;
    VexaSim::SimLibUSB usb{bus};
    FakeDetector detector;
    LibUSBDeviceFilterStandard filter;
};

// A blank bridge is booted by the lister and returns as the camera its firmware makes of it;
// the camera then starts on the device the lister offers, and leaves the bus clean.
TEST_F(FX3CameraFromBootTest, ABootedBridgeReturnsAsACameraThatStarts)
{
    auto bridge = std::make_shared<VexaSim::SimFx3Bridge>(VexaUSBVendorID, 0xDFC0, false);
    bridge->ReturnOnRelease();
    auto sim = VexaSim::SimFx3CameraModel::ForModel(0xDFC2);
    bridge->SetPostBootCamera(sim);
    const int id = bus.Plug(bridge);
    {
        LibUSBDeviceListerWindows lister(&detector, &usb, &filter, false);
        Platform::ScopedSleepRecorder sleeps;
        EXPECT_EQ(lister.ObtainDevices()->Count(), 0);   // booted, not offered
        lister.FreeDevices();
        ASSERT_EQ(bridge->Jumps().size(), 1u);

        bridge->Return();
        detector.count += 2;
        IVexaList<ILibUSBDevice*>* devices = lister.ObtainDevices();
        ASSERT_EQ(devices->Count(), 1);
        ILibUSBDevice* device = devices->Get(0);
        EXPECT_EQ(device->PID(), 0xDFC2);
        ASSERT_TRUE(device->Open());   // as the registry leaves it

        int handle = 0;
        auto camera =
            std::make_unique<VexaCameraSonyIMX428>(&handle, device, nullptr, false, false);
        EXPECT_TRUE(camera->IsInit());
        EXPECT_STREQ(camera->GetCameraDetails()->GetDescription(), "Marl 428");
        EXPECT_TRUE(sim->Fpga().IsConfigured());
        camera.reset();
        lister.FreeDevices();
    }
    bus.Unplug(id);
    EXPECT_EQ(bus.NmrOpenHandles(), 0);
}

}   // namespace
}   // namespace VexaTest
