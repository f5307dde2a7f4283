/*
 * Brings the FX2 and libusb camera bases up against a simulated USB bus and checks what they send,
 * log and report. The fixture powers up a device on that bus, and a test then calls Make, whose
 * camera constructor runs the whole start-up: claim, firmware load, EEPROM probe and identity
 * read. Seeded start-up bytes and start-up faults must therefore be in place before Make. Later
 * calls are judged by the bus trace and by the journal that the fake parts write to.
 */
#include "camera/fx2/VexaCameraFX2Base.h"

#include <gtest/gtest.h>

#include <atomic>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "camera/controls/filterwheel/FilterWheelEmpty.h"
#include "device/firmware/Fx2FirmwareImage.h"
#include "device/fx2/CommandSenderStandard.h"
#include "device/fx2/CommandSetterStandard.h"
#include "device/fx2/DeviceReaderStandard.h"
#include "exposure/fx2/ExposureControlBase.h"
#include "platform/PlatformSleep.h"
#include "sim/usb/SimFx2I2C.h"
#include "support/camera/Fx2PowerUpDevice.h"
#include "support/camera/RecordingCameraParts.h"
#include "support/common/CallJournal.h"
#include "support/common/RecordingLog.h"
#include "support/usb/SimBusFixture.h"

using namespace VexaCore;
using namespace VexaTest;
using VexaSim::SimCallKind;
using VexaSim::SimFx2I2C;

namespace {

// The start-up test expects a device with this product ID to be reported as USBDeviceTypeVym.
constexpr uint16_t VymProductID = 0xDF2A;

// An FX2 camera of no family: only the base start-up runs.
class BareFX2Camera : public VexaCameraFX2Base
{
public:
    BareFX2Camera(ILibUSBDevice* device) : VexaCameraFX2Base(&handle_, device) {}
    // Runs while the object is still a whole BareFX2Camera; once a base destructor is running,
    // virtual calls no longer reach overrides in this class.
    ~BareFX2Camera() override { Teardown(); }

    using VexaCameraFX2Base::CameraIO;
    using VexaCameraFX2Base::InstallExposureThread;
    using VexaCameraFX2Base::InstallFilterWheel;
    using VexaCameraFX2Base::InstallTemperatureControl;
    using VexaCameraFX2Base::ReadColourBlock;

private:
    int handle_ = 0;
};

class VexaCameraFX2BaseTest : public SimBusFixture
{
protected:
    void SetUp() override
    {
        device = std::make_unique<Fx2PowerUpDevice>(bus, VymProductID);
        // A fatal failure in SetUp skips the test body, so a device that did not power up is
        // reported with its own problem text and not through later camera failures.
        ASSERT_TRUE(device->Ready()) << device->Problem();
    }
    void TearDown() override
    {
        // The camera works through the raw pointer it got from device->Device(), so it has to go
        // before the device, and the device before the bus it sits on.
        camera.reset();
        device.reset();
        SimBusFixture::TearDown();
    }

    // Writes straight into the simulated EEPROM array, without a USB transfer. Numbers are stored
    // low byte first: {0x78, 0x56} at 5 is read as 0x5678.
    void Seed(int address, const std::vector<uint8_t>& bytes)
    {
        device->board->WithI2C([&](SimFx2I2C& i2c) {
            for (size_t i = 0; i < bytes.size(); ++i)
                i2c.Eeprom()[static_cast<size_t>(address) + i] = bytes[i];
        });
    }
    void Make() { camera = std::make_unique<BareFX2Camera>(device->Device()); }
    int EepromAccesses()
    {
        return device->board->WithI2C([](SimFx2I2C& i2c) { return i2c.Accesses(); });
    }
    // One failed control transfer costs the camera one firmware load attempt, so times is also the
    // number of failed loads: 2 gives two waits of 500 ms before the third load succeeds.
    void FailControlTransfers(int times)
    {
        VexaSim::SimFault fault;
        fault.match.kind = SimCallKind::ControlTransfer;
        fault.times = times;
        bus.InjectFault(fault);
    }

    CallJournal journal;   // outlives the camera's parts
    std::unique_ptr<Fx2PowerUpDevice> device;
    std::unique_ptr<BareFX2Camera> camera;
};

}   // namespace

TEST_F(VexaCameraFX2BaseTest, StartUpClaimsLoadsTheFirmwareAndReadsTheIdentity)
{
    // The low half of the identity sits at 5 and the high half at 8: 0x5678 and 0x1234 join to
    // 0x12345678, which is the decimal 305419896 in the second log line checked below.
    Seed(5, {0x78, 0x56});
    Seed(8, {0x34, 0x12});
    RecordingLog log;
    // The log and the sleep recorder must exist before Make, because the start-up does its logging
    // and waiting inside the constructor.
    Platform::ScopedSleepRecorder sleeps;
    Make();

    EXPECT_TRUE(camera->BridgeReady());
    EXPECT_EQ(camera->Identity(), 0x12345678);
    EXPECT_EQ(camera->Device(), device->Device());
    EXPECT_EQ(camera->GetDeviceType(), USBDeviceTypeVym);
    // The start-up waits after a failed load or a silent probe, so an empty list shows that each
    // step succeeded at its first try.
    EXPECT_TRUE(sleeps.Sleeps().empty());
    EXPECT_EQ(bus.CountCalls(SimCallKind::ClaimInterface), 1);
    const auto alts = bus.Calls(SimCallKind::SetInterfaceAltSetting);
    ASSERT_EQ(alts.size(), 1u);
    EXPECT_EQ(alts[0].value, 1);

    // Every block of the image at its place in RAM, and the CPU running it.
    const Fx2FirmwareImage& image = Fx2FirmwareImage::App();
    const auto writes = device->bridge->RamWrites();
    ASSERT_EQ(writes.size(), image.blocks);
    // Blocks are written in order, 128 bytes apart: block 0 at 0, block 1 at 128, block 3 at 384.
    for (size_t i = 0; i < writes.size(); ++i)
        EXPECT_EQ(writes[i].address, 128 * i);
    EXPECT_TRUE(device->bridge->Running());

    // The probe at 5 waits 2 s, the reads at 8 and 10 a minute; then the bus gets 5 s.
    std::vector<unsigned int> timeouts;
    // Each of the three EEPROM reads issues two of these commands, so six time-outs are expected,
    // in pairs.
    for (const auto& command : device->bridge->Commands())
        if (command.command == 4)
            timeouts.push_back(command.timeout);
    EXPECT_EQ(timeouts, (std::vector<unsigned int>{2000, 2000, 60000, 60000, 60000, 60000}));
    EXPECT_EQ(device->board->WithI2C([](SimFx2I2C& i2c) { return i2c.Timeout(); }), 5000);
    EXPECT_TRUE(log.Contains("VexaDeviceLibUSB-Init - Read bytes OK"));
    EXPECT_TRUE(log.Contains("VexaDeviceLibUSB-Init - Read bytes OK 2 305419896"));
}

TEST_F(VexaCameraFX2BaseTest, TroubleOnTheWayLeavesTheBridgeNotReady)
{
    struct Row
    {
        const char* name;
        bool failClaim;
        // The loader gives up after the fourth failure: four waits of 500 ms, then no EEPROM
        // access at all. With two failures the third attempt goes through and the camera is ready.
        int failedLoads;
        // Each silent access spoils one try of the probe, which costs a 100 ms wait and one "Init
        // Failed" line. Three are survived; an EEPROM that stays silent ends the probe after ten
        // tries, 1000 ms in all.
        int silentAccesses;   // -1: always
        // Counted from 1 over the EEPROM accesses. The probe at 5 takes accesses 1 and 2, so 3
        // hits the start of the read at 8.
        int nakAccess;   // 0: none
        bool ready;
        std::vector<int> sleeps;
        int initFailedLines;
    };
    const std::vector<Row> rows = {
        {"a failed claim loads nothing", true, 0, 0, 0, false, {}, 0},
        {"two failed loads", false, 2, 0, 0, true, {500, 500}, 0},
        {"four failed loads reach no EEPROM", false, 4, 0, 0, false, {500, 500, 500, 500}, 0},
        {"three silent tries", false, 0, 3, 0, true, {100, 100, 100}, 3},
        {"an EEPROM that never answers", false, 0, -1, 0, false, std::vector<int>(10, 100), 10},
        {"a failed read at 8 is not tried again", false, 0, 0, 3, false, {}, 0},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        // Each row needs a fresh device, since a firmware load or fault from the row before would
        // change the outcome. Faults are cleared before the new device is built so that none is
        // left to hit its power-up.
        camera.reset();
        device.reset();
        bus.ClearFaults();
        device = std::make_unique<Fx2PowerUpDevice>(bus, VymProductID);
        ASSERT_TRUE(device->Ready());
        // Not zero, so that the identity of 0 expected from the EEPROM that never answers shows
        // that nothing was read.
        Seed(5, {0x01, 0x00});
        if (row.failClaim) {
            VexaSim::SimFault fault;
            fault.match.kind = SimCallKind::ClaimInterface;
            bus.InjectFault(fault);
        }
        if (row.failedLoads > 0)
            FailControlTransfers(row.failedLoads);
        device->board->WithI2C([&](SimFx2I2C& i2c) {
            i2c.SilenceEeprom(row.silentAccesses);
            i2c.NakAccess(row.nakAccess);
        });
        RecordingLog log;
        Platform::ScopedSleepRecorder sleeps;
        Make();

        EXPECT_EQ(camera->BridgeReady(), row.ready);
        EXPECT_EQ(sleeps.Sleeps(), row.sleeps);
        EXPECT_EQ(log.Count("\tInit Failed"), static_cast<size_t>(row.initFailedLines));
        if (row.failClaim) {
            EXPECT_TRUE(device->bridge->RamWrites().empty());
        }
        if (row.failClaim || row.failedLoads == 4) {
            EXPECT_EQ(EepromAccesses(), 0);
        }
        if (row.silentAccesses < 0) {
            EXPECT_EQ(camera->Identity(), 0);
        }
        // The count stops at the refused access: there is neither a second try at 8 nor a read at
        // 10, unlike the probe at 5, which is repeated.
        if (row.nakAccess == 3) {
            EXPECT_EQ(EepromAccesses(), 3);
        }
    }
}

TEST_F(VexaCameraFX2BaseTest, TheColourBlockSetsTheColourTypeAndBayerOffsets)
{
    struct Row
    {
        const char* name;
        // Two signature bytes 0x84 0xD9, then the colour code, the normal offset code and the
        // preview offset code. In the colour row, normal code 2 gives x 1, y 0 and preview code 1
        // gives x 0, y 1.
        std::vector<uint8_t> block;
        bool silent;
        CameraColourType type;
        int xNormal, yNormal, xPreview, yPreview;
    };
    // Colour code 0 ignores the offset codes. A bad preview code makes the type Undetermined but
    // keeps the normal offsets, and the preview pair comes out as 1, 0 too. An unknown colour code
    // leaves the offsets at 0. A missing signature or a failed read counts as Monochrome.
    const std::vector<Row> rows = {
        {"colour", {0x84, 0xD9, 0x01, 0x02, 0x01}, false, CameraColourType::Colour, 1, 0, 0, 1},
        {"monochrome",
         {0x84, 0xD9, 0x00, 0x02, 0x01},
         false,
         CameraColourType::Monochrome,
         0,
         0,
         0,
         0},
        {"a bad preview code",
         {0x84, 0xD9, 0x01, 0x02, 0x07},
         false,
         CameraColourType::Undetermined,
         1,
         0,
         1,
         0},
        {"an unknown colour code",
         {0x84, 0xD9, 0x05, 0x03, 0x03},
         false,
         CameraColourType::Undetermined,
         0,
         0,
         0,
         0},
        {"no signature",
         {0xFF, 0xD9, 0x01, 0x03, 0x03},
         false,
         CameraColourType::Monochrome,
         0,
         0,
         0,
         0},
        {"a silent EEPROM",
         {0x84, 0xD9, 0x01, 0x03, 0x03},
         true,
         CameraColourType::Monochrome,
         0,
         0,
         0,
         0},
    };
    // Gives the first pass of the loop a camera to destroy, so that it starts from a closed device
    // like the later passes.
    Make();
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        camera.reset();   // closes the device, which the registry opens again
        ASSERT_TRUE(device->Reopen());
        Make();
        // The block and the silence are set after Make, so that the single silent access falls on
        // ReadColourBlock and is not used up by the start-up probe.
        Seed(1000, row.block);
        if (row.silent)
            device->board->WithI2C([](SimFx2I2C& i2c) { i2c.SilenceEeprom(1); });
        camera->ReadColourBlock();
        const IVexaCameraDetails* details = camera->GetCameraDetails();
        EXPECT_EQ(details->GetColourType(), row.type);
        EXPECT_EQ(details->GetXNormalOffset(), row.xNormal);
        EXPECT_EQ(details->GetYNormalOffset(), row.yNormal);
        EXPECT_EQ(details->GetXPreviewOffset(), row.xPreview);
        EXPECT_EQ(details->GetYPreviewOffset(), row.yPreview);
    }
}

TEST_F(VexaCameraFX2BaseTest, TheColourBlockIsReadUnderTheIOLock)
{
    Make();
    // Counts the attempts as well as the successes: without a bulk transfer taken would stay 0 and
    // the test would pass having checked nothing.
    std::atomic<int> probes{0};
    std::atomic<int> taken{0};
    bus.SetCallHook([&](const VexaSim::SimCall& call) {
        if (call.kind != SimCallKind::BulkTransfer)
            return;
        // The attempt comes from another thread because a lock that its owner may take again would
        // let the reading thread in. Joining inside the hook keeps the transfer waiting, so the
        // attempt falls within the read.
        std::thread probe([&] {
            ++probes;
            if (camera->CameraIO()->TryLock()) {
                ++taken;
                camera->CameraIO()->Unlock();
            }
        });
        probe.join();
    });
    camera->ReadColourBlock();
    // The hook refers to locals of this test and must be gone before the camera's teardown causes
    // more bus calls.
    bus.SetCallHook(nullptr);
    EXPECT_GT(probes.load(), 0);
    EXPECT_EQ(taken.load(), 0);
}

TEST_F(VexaCameraFX2BaseTest, EntryPointsAnswerTheThreadAndStopWithoutOneIsFalse)
{
    Make();
    EXPECT_FALSE(camera->StopExposure());
    // Set to true first, so that the later check proves StartExposure clears the flag even when it
    // has no thread to start and returns false.
    ExposureControlBase::KillDownloadThread.store(true);
    EXPECT_FALSE(camera->StartExposure(1.0f));
    EXPECT_FALSE(ExposureControlBase::KillDownloadThread.load());

    // The camera takes over the part; the raw pointer is kept only to steer it and must not be
    // used once the camera is gone.
    auto* thread = new JournaledExposureThread(&journal);
    camera->InstallExposureThread(thread);
    thread->SetRefuseStarts(true);
    EXPECT_FALSE(camera->StartExposure(1.0f));   // a refusal is no success
    EXPECT_FALSE(camera->StartOverlappedExposure());
    thread->SetRefuseStarts(false);
    // Keeps the fake exposure from ending by itself, so that StopExposure finds one to stop.
    thread->SetCycleEnd(FakeCycleEnd::Never);
    EXPECT_TRUE(camera->StartOverlappedExposure());
    EXPECT_TRUE(thread->LastOverlapped());
    EXPECT_TRUE(camera->StopExposure());
    const auto starts = journal.Entries("ExposureThread.StartExposure");
    // Two refused starts and one accepted. The refusals count because they come from the thread
    // itself, while the StartExposure made before it was installed left no entry.
    ASSERT_EQ(starts.size(), 3u);
}

TEST_F(VexaCameraFX2BaseTest, SuspendAndResumeOnTheDeviceTheRegistryReopened)
{
    Make();
    camera->InstallTemperatureControl(new JournaledCooler(&journal));
    camera->InstallFilterWheel(new JournaledWheel(&journal));
    bus.ClearTrace();

    camera->Suspend();
    EXPECT_EQ(journal.Ops(), (std::vector<std::string>{"Suspend", "Suspend"}));
    EXPECT_EQ(journal.Entries()[0].fake, "Wheel");
    // Keeps just the calls that open, claim, configure or close the device, in order.
    // SetConfiguration is kept although no list here expects it, so a stray one would fail the
    // comparison.
    auto kinds = [&] {
        std::vector<SimCallKind> seen;
        for (const auto& call : bus.Trace())
            if (call.kind == SimCallKind::ReleaseInterface || call.kind == SimCallKind::Close ||
                call.kind == SimCallKind::Open || call.kind == SimCallKind::ClaimInterface ||
                call.kind == SimCallKind::SetInterfaceAltSetting ||
                call.kind == SimCallKind::SetConfiguration)
                seen.push_back(call.kind);
        return seen;
    };
    EXPECT_EQ(kinds(),
              (std::vector<SimCallKind>{SimCallKind::ReleaseInterface, SimCallKind::Close}));
    ASSERT_TRUE(device->Reopen());
    // Drops the calls of the reopening, so that what follows is the camera's own work: Resume
    // claims the interface and selects the setting, but neither opens nor configures the device.
    bus.ClearTrace();
    journal.Clear();

    camera->Resume();
    EXPECT_EQ(kinds(),
              (std::vector<SimCallKind>{SimCallKind::ClaimInterface,
                                        SimCallKind::SetInterfaceAltSetting}));
    EXPECT_EQ(journal.Ops(), (std::vector<std::string>{"Resume", "Resume"}));
    EXPECT_EQ(journal.Entries()[0].fake, "Wheel");

    bus.ClearTrace();
    camera->Shutdown();
    EXPECT_EQ(kinds(),
              (std::vector<SimCallKind>{SimCallKind::ReleaseInterface, SimCallKind::Close}));
}

TEST_F(VexaCameraFX2BaseTest, ReInitDeviceSelectsTheAlternateSettingOnlyAfterAClaim)
{
    Make();
    for (bool claimFails : {false, true}) {
        SCOPED_TRACE(claimFails ? "claim fails" : "claim succeeds");
        bus.ClearTrace();
        if (claimFails) {
            VexaSim::SimFault fault;
            fault.match.kind = SimCallKind::ClaimInterface;
            bus.InjectFault(fault);
        }
        camera->ReInitDevice();
        // A claim that fails is still traced, so the count is 1 in both passes; the alternate
        // setting is what tells them apart.
        EXPECT_EQ(bus.CountCalls(SimCallKind::ClaimInterface), 1);
        EXPECT_EQ(bus.CountCalls(SimCallKind::SetInterfaceAltSetting), claimFails ? 0 : 1);
    }
}

namespace {

// A libusb camera that reopens its device itself on resume (as the FX3 cameras do).
class ReopeningCamera : public VexaCameraLibUSBBase
{
public:
    // The true makes Resume open the device itself, where BareFX2Camera relies on the device being
    // open already.
    explicit ReopeningCamera(ILibUSBDevice* device) : VexaCameraLibUSBBase(&handle_, device, true)
    {}
    ~ReopeningCamera() override { Teardown(); }

    using VexaCameraLibUSBBase::CommandDevice;
    using VexaCameraLibUSBBase::InstallCommandSender;
    using VexaCameraLibUSBBase::InstallDeviceReader;
    using VexaCameraLibUSBBase::Reader;
    using VexaCameraLibUSBBase::Sender;

private:
    int handle_ = 0;
};

}   // namespace

TEST_F(VexaCameraFX2BaseTest, ACameraThatReopensItsDeviceDoesSoOnResume)
{
    auto reopening = std::make_unique<ReopeningCamera>(device->Device());
    EXPECT_EQ(reopening->Device(), device->Device());
    EXPECT_NE(reopening->GetEEPDevice(), nullptr);
    reopening->Suspend();
    // Suspend has closed the device, and no Reopen follows here: the Open seen below can only come
    // from Resume.
    bus.ClearTrace();
    reopening->Resume();
    // The alternate setting is collected but not expected, which shows that this base stops after
    // the claim, whereas the FX2 base goes on to select one.
    std::vector<SimCallKind> seen;
    for (const auto& call : bus.Trace())
        if (call.kind == SimCallKind::Open || call.kind == SimCallKind::SetConfiguration ||
            call.kind == SimCallKind::ClaimInterface ||
            call.kind == SimCallKind::SetInterfaceAltSetting)
            seen.push_back(call.kind);
    EXPECT_EQ(seen,
              (std::vector<SimCallKind>{SimCallKind::Open, SimCallKind::SetConfiguration,
                                        SimCallKind::ClaimInterface}));
}

TEST_F(VexaCameraFX2BaseTest, InstallingTheReaderMakesTheCommandDeviceOverTheInstalledSender)
{
    // Hides the fixture's camera, which stays empty in this test.
    auto camera = std::make_unique<ReopeningCamera>(device->Device());
    EXPECT_EQ(camera->CommandDevice(), nullptr);
    // The parts are built from the bottom up, since the sender takes the setter and the reader
    // takes the sender. After the two install calls the camera owns them and the test deletes
    // none.
    auto* setter = new CommandSetterStandard(nullptr, 0);
    auto* sender = new CommandSenderStandard(setter, camera.get(), nullptr, nullptr);
    camera->InstallCommandSender(setter, sender);
    camera->InstallDeviceReader(new DeviceReaderStandard(sender, camera.get(), nullptr));
    EXPECT_EQ(camera->Sender(), sender);
    ASSERT_NE(camera->Reader(), nullptr);
    EXPECT_NE(camera->CommandDevice(), nullptr);
    camera.reset();   // ASan: each deleted once, the command device before its sender and reader
}
