// Remote device discovery end to end: the real wrapper over loopback against the simulated
// service and its cameras. Each step lets exactly one keep-alive poll run (the probe holds the
// keep-alive otherwise), so a listing sees the count of that poll and no other.
#include "remote/devices/SkyloDeviceManager.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "remote/devices/ISkyloDevice.h"
#include "remote/devices/SkyloDevice.h"
#include "remote/devices/SkyloDeviceLister.h"
#include "support/remote/RecordingSkyloListener.h"
#include "support/remote/SkyloWrapperFixture.h"
#include "support/remote/SkyloWrapperTestAccess.h"

using VexaCore::ISkyloDevice;
using VexaCore::SkyloDevice;
using VexaCore::SkyloDeviceLister;
using VexaCore::SkyloDeviceManager;
using VexaCore::SkyloWrapper;
using VexaSim::SimRemoteCameras;
using VexaSim::SimRemoteDevice;
using VexaSim::SimRemoteRequest;
using VexaTest::KeepAliveProbe;
using VexaTest::RecordingSkyloListener;

namespace {

constexpr int Watchdog = 5000;
// Keeps a call that gets no answer short, which matters where the service is stopped.
constexpr int ReplyLimitMS = 300;

SimRemoteDevice Camera(std::string name, std::string serial, int vid = 0x1278, int pid = 0x0100)
{
    SimRemoteDevice device;
    device.name = std::move(name);
    device.serial = std::move(serial);
    device.vid = vid;
    device.pid = pid;
    return device;
}

// The simulated service derives a handle from the index and not from the order of opening: index 1
// gives FirstHandle + 1 even if it is the first camera opened.
void* RemoteHandle(int index)
{
    return reinterpret_cast<void*>(static_cast<uintptr_t>(SimRemoteCameras::FirstHandle) +
                                   static_cast<uintptr_t>(index));
}

// The int32 at the start of a request's payload: the index or the handle it names.
uint32_t FirstWord(const SimRemoteRequest& request)
{
    uint32_t value = 0;
    // Lowest byte first, so the bytes 04 00 00 00 give 4. Missing bytes count as zero, which makes
    // an empty payload look like index 0.
    for (size_t i = 0; i < 4 && i < request.payload.size(); ++i)
        value |= static_cast<uint32_t>(request.payload[i]) << (8 * i);
    return value;
}

class SkyloDiscoveryLoopbackTest : public VexaTest::SkyloWrapperFixture
{
protected:
    void SetUp() override
    {
        SkyloWrapperFixture::SetUp();
        StartService();
    }

    // The manager uses the lister, and the lister and the probe use the wrapper, so they go in
    // that order and before the base fixture is torn down.
    void TearDown() override
    {
        manager.reset();
        lister.reset();
        probe.reset();
        EXPECT_EQ(SkyloDevice::LiveCount(), liveAtStart);
        SkyloWrapperFixture::TearDown();
    }

    // A connected wrapper whose keep-alive is held, and the facade's lister and manager over it.
    void Begin()
    {
        wrapper = &ConnectedWrapper();
        wrapper->SetReplyTimeoutMS(ReplyLimitMS);
        // The keep-alive is held from here on, so the count does not move again until a test calls
        // Poll.
        probe = std::make_unique<KeepAliveProbe>(*wrapper, true);
        lister = std::make_unique<SkyloDeviceLister>(wrapper, false);
        manager = std::make_unique<SkyloDeviceManager>(lister.get(), false);
        // Added without a listing: the first one is left to the test's Cycle, after its first
        // Poll.
        manager->AddListener(&registry, false);
    }

    // One keep-alive poll, run to its end.
    void Poll() { ASSERT_TRUE(probe->RunOnePass(Watchdog)); }

    // The requests of these methods that named index or handle.
    size_t Asked(std::initializer_list<int> methods, uint32_t word) const
    {
        // Some methods name an index and others a handle in that first word, so the caller has to
        // pass the kind of value that fits the methods it lists.
        size_t n = 0;
        for (const SimRemoteRequest& request : Sent())
            for (int method : methods)
                n += request.methodId == method && FirstWord(request) == word ? 1 : 0;
        return n;
    }

    const int liveAtStart = SkyloDevice::LiveCount();
    SkyloWrapper* wrapper = nullptr;
    std::unique_ptr<KeepAliveProbe> probe;
    // Takes whatever it is offered, so its taken list is the list of cameras the manager tracked.
    RecordingSkyloListener registry{"registry", true};
    std::unique_ptr<SkyloDeviceLister> lister;
    std::unique_ptr<SkyloDeviceManager> manager;
};

TEST_F(SkyloDiscoveryLoopbackTest, TwoCamerasAreOfferedWithTheServicesIdentityAndOpenToItsHandles)
{
    Cameras().SetDevice(0, Camera("Remote A", "RA-0", 0x1278, 0x0101));
    Cameras().SetDevice(1, Camera("Remote B", "RB-1", 0x1279, 0x0102));
    Begin();
    // A camera set at the service stays unnoticed until a poll has brought the new count to the
    // wrapper, so each change needs Poll and then Cycle.
    Poll();
    // Four indexes are probed. The two cameras cost six requests each, three for the probe and
    // three for the constructor, and the empty indexes 2 and 3 cost one 207 each, 14 in all.
    manager->Cycle(true);
    const auto taken = registry.Taken();
    ASSERT_EQ(taken.size(), 2u);
    EXPECT_EQ(RecordingSkyloListener::Id(taken[0]), "Remote A/RA-0");
    EXPECT_EQ(RecordingSkyloListener::Id(taken[1]), "Remote B/RB-1");
    EXPECT_EQ(taken[0]->VID(), 0x1278);
    EXPECT_EQ(taken[0]->PID(), 0x0101);
    EXPECT_EQ(taken[1]->VID(), 0x1279);
    EXPECT_EQ(taken[1]->PID(), 0x0102);
    // Probes and constructors on the wire: 207, 205, 206, then 205, 206, 215 for a new camera.
    EXPECT_EQ(
        SentMethods(),
        (std::vector<int>{207, 205, 206, 205, 206, 215, 207, 205, 206, 205, 206, 215, 207, 207}));

    for (int index = 0; index < 2; ++index) {
        SCOPED_TRACE(index);
        ISkyloDevice* device = taken[static_cast<size_t>(index)];
        ASSERT_TRUE(device->Open());
        EXPECT_EQ(device->GetHandle(), RemoteHandle(index));
        EXPECT_TRUE(device->IsOpen());
    }
}

TEST_F(SkyloDiscoveryLoopbackTest, ARemovedCameraIsReportedItsHandleDisconnectedAndTheDeviceDeleted)
{
    Cameras().SetDevice(0, Camera("Remote A", "RA-0"));
    Cameras().SetDevice(1, Camera("Remote B", "RB-1"));
    Begin();
    Poll();
    manager->Cycle(true);
    ASSERT_EQ(registry.Taken().size(), 2u);
    // Kept for comparing addresses after the cycle below has deleted the device. Name, serial and
    // handle are then read from the recorded call.
    ISkyloDevice* leaving = registry.Taken()[1];
    ASSERT_TRUE(leaving->Open());
    const int live = SkyloDevice::LiveCount();

    Cameras().RemoveDevice(1);
    Poll();
    manager->Cycle(true);
    ASSERT_EQ(registry.Removed().size(), 1u);
    const RecordingSkyloListener::Call& removal = registry.Calls().back();
    EXPECT_EQ(removal.device, leaving);
    EXPECT_EQ(removal.name + "/" + removal.serial, "Remote B/RB-1");
    EXPECT_EQ(removal.handle, RemoteHandle(1)) << "reported while still open";
    // One 213 request carried the handle of the camera that left, so the connection was closed
    // exactly once.
    EXPECT_EQ(Asked({213}, SimRemoteCameras::FirstHandle + 1), 1u);
    EXPECT_EQ(SkyloDevice::LiveCount(), live - 1);
    // Both cameras arrived in one cycle, which counts once, and the departure is the second
    // update.
    EXPECT_EQ(manager->DeviceUpdateCount(), 2);
}

TEST_F(SkyloDiscoveryLoopbackTest, ACameraAtIndexThreeIsOfferedAndAFifthCameraIsNeverProbed)
{
    for (int index = 0; index < 3; ++index)
        Cameras().SetDevice(index, Camera("Remote", "R-" + std::to_string(index)));
    Begin();
    Poll();
    manager->Cycle(true);
    ASSERT_EQ(registry.Taken().size(), 3u);

    Cameras().SetDevice(3, Camera("Remote", "R-3"));
    Poll();
    manager->Cycle(true);
    ASSERT_EQ(registry.Taken().size(), 4u);
    EXPECT_EQ(RecordingSkyloListener::Id(registry.Taken()[3]), "Remote/R-3");

    Cameras().SetDevice(4, Camera("Remote", "R-4"));
    Poll();
    // The wrapper does report five cameras, so the cycle below has a moved count to act on; the
    // limit lies in the listing, which covers indexes 0 to 3.
    EXPECT_EQ(wrapper->RefreshDevicesCount(), 5);
    manager->Cycle(true);
    EXPECT_EQ(registry.Taken().size(), 4u);
    EXPECT_EQ(lister->ObtainDevices()->Count(), 4);
    lister->FreeDevices();
    // All four methods name an index, so zero means that index 4 was neither probed nor given a
    // device.
    EXPECT_EQ(Asked({205, 206, 207, 215}, 4), 0u);
}

TEST_F(SkyloDiscoveryLoopbackTest, ACameraReplacedUnderAnUnchangedCountIsNoticedAtTheNextChange)
{
    Cameras().SetDevice(0, Camera("Remote", "OLD"));
    Begin();
    Poll();
    manager->Cycle(true);
    ASSERT_EQ(registry.Taken().size(), 1u);

    // Another camera at the same index: the number of cameras stays 1, so the poll brings no
    // change to act on.
    Cameras().SetDevice(0, Camera("Remote", "NEW"));
    Poll();
    // Taken after the poll, so the comparison covers what the cycle itself sends.
    const size_t sent = Sent().size();
    manager->Cycle(true);
    EXPECT_EQ(Sent().size(), sent) << "the count stayed: no listing";
    EXPECT_EQ(registry.Calls().size(), 1u);

    // The count goes from 1 to 2, and the full listing that follows also finds the replacement at
    // index 0.
    Cameras().SetDevice(1, Camera("Remote", "OTHER"));
    Poll();
    manager->Cycle(true);
    ASSERT_EQ(registry.Removed().size(), 1u);
    // The calls are the offer of OLD, the offers of NEW and OTHER, and then the removal of OLD at
    // entry 3, since offers come before reports.
    EXPECT_EQ(registry.Calls()[3].name + "/" + registry.Calls()[3].serial, "Remote/OLD");
    // OLD stays in the recorder's list after its removal, so the two new cameras are entries 1 and
    // 2.
    ASSERT_EQ(registry.Taken().size(), 3u);
    EXPECT_EQ(RecordingSkyloListener::Id(registry.Taken()[1]), "Remote/NEW");
    EXPECT_EQ(RecordingSkyloListener::Id(registry.Taken()[2]), "Remote/OTHER");
}

TEST_F(SkyloDiscoveryLoopbackTest, ACameraWithASerialOfHundredAndTwentyCharactersIsSkipped)
{
    Cameras().SetDevice(0, Camera("Remote", "R-0"));
    Cameras().SetDevice(1, Camera("Remote", std::string(120, 's')));
    Begin();
    Poll();
    manager->Cycle(true);
    ASSERT_EQ(registry.Taken().size(), 1u);
    EXPECT_EQ(RecordingSkyloListener::Id(registry.Taken()[0]), "Remote/R-0");
    // An accepted camera is asked for its serial twice, by the probe and by the constructor. A
    // single 206 shows that it got no further than the probe.
    EXPECT_EQ(Asked({206}, 1), 1u) << "asked once, refused, and no device made";
    // In a listing 215 is sent by the constructor alone, so none for index 1 means that no device
    // was built.
    EXPECT_EQ(Asked({215}, 1), 0u);
}

TEST_F(SkyloDiscoveryLoopbackTest, WithTheServiceStoppedTheCountAndTheDevicesStayAndOpenFails)
{
    Cameras().SetDevice(0, Camera("Remote A", "RA-0"));
    Cameras().SetDevice(1, Camera("Remote B", "RB-1"));
    Begin();
    Poll();
    manager->Cycle(true);
    ASSERT_EQ(registry.Taken().size(), 2u);

    Service().Stop();
    // The poll runs to its end without an answer, and the wrapper keeps the count it had.
    Poll();
    EXPECT_EQ(wrapper->RefreshDevicesCount(), 2);
    EXPECT_FALSE(lister->NeedsRefresh());
    manager->Cycle(true);
    // The two calls are the original offers. With the count unmoved there is no listing, so no
    // probe can fail and no camera is reported as gone.
    EXPECT_EQ(registry.Calls().size(), 2u);
    EXPECT_EQ(lister->ObtainDevices()->Count(), 2);
    lister->FreeDevices();
    // The device object is still valid and keeps its identity, but connecting needs the service,
    // so Open fails and leaves no handle.
    EXPECT_FALSE(registry.Taken()[0]->Open());
    EXPECT_EQ(registry.Taken()[0]->GetHandle(), nullptr);
}

}   // namespace
