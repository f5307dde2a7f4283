/*
 * Covers behaviour that sets individual FX3 models apart: the half-size IMX249's options and
 * cooling, the E2V's external trigger, the blank bridge with its Pelda switch, and reopening after
 * a suspend. Each test builds a camera over a simulated device, then compares what the camera
 * object reports with the values, requests or bus calls the simulation recorded. The Pelda switch
 * is global state shared with other tests, so it has to be off again when a test ends.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <optional>

#include "camera/controls/cooling/TemperatureControlFX3.h"
#include "camera/fx3/VexaCameraE2V.h"
#include "camera/fx3/VexaCameraFX3Blank.h"
#include "camera/fx3/VexaCameraVexaPelda.h"
#include "camera/options/CameraSpecificOptionsE2V.h"
#include "camera/options/CameraSpecificOptionsIDs.h"
#include "device/eeprom/IEEPDevice2.h"
#include "device/firmware/FirmwareUploaderFX3.h"
#include "device/usb/FX3DebugSettings.h"
#include "exposure/threads/IExposureInfo.h"
#include "support/camera/Fx3CameraFixture.h"
#include "support/common/EventRecorder.h"

namespace VexaTest {
namespace {

using namespace VexaCore;

class FX3CameraVariantsTest : public Fx3CameraFixture
{};

// Reads a stored value as a 16-bit word, low byte first: bytes 0x06 0x27 give 0x2706, which is
// 9990. A value that is absent or shorter than two bytes gives nullopt, so a row can expect that
// nothing was written.
std::optional<uint16_t> Word(VexaSim::SimFx3Camera& sim, uint16_t code)
{
    auto bytes = sim.Value(code);
    if (!bytes || bytes->size() < 2)
        return std::nullopt;
    return static_cast<uint16_t>((*bytes)[0] | (*bytes)[1] << 8);
}

struct HalfRow
{
    const char* name;
    uint16_t pid;
    bool coolingOff;
    bool restricted;
    std::optional<uint16_t> setPoint;   // value 0x601 after the start-up
};

TEST_F(FX3CameraVariantsTest, TheHalfSizeIMX249IsRestrictedAndCoolsToMinusATenthOfADegree)
{
    const HalfRow rows[] = {
        {"IMX249", 0xDFC4, false, false, std::nullopt},
        {"half-size IMX249", 0xDFCB, false, true, 9990},
        // The null cooler ignores the set point.
        {"half-size IMX249, cooling off", 0xDFCB, true, true, std::nullopt},
    };
    for (const HalfRow& row : rows) {
        SCOPED_TRACE(row.name);
        MakeRig(row.pid);
        VexaCameraBase* camera = rig->Build(row.coolingOff);
        ASSERT_TRUE(camera->IsInit());
        ICameraSpecificOptions* options = camera->GetCameraSpecificOptions();
        // The custom gain option is the visible sign of the restriction: the full-size model
        // offers it and the half-size one does not, whether or not cooling is off.
        EXPECT_EQ(options->HasCameraSpecificOption(CameraSpecificOptionsIDs::GOCustomGain),
                  !row.restricted);
        EXPECT_EQ(Word(rig->Sim(), 0x601), row.setPoint);
        rig.reset();
    }
}

TEST_F(FX3CameraVariantsTest, TheE2VTriggerOptionArmsItsThread)
{
    MakeRig(0xDFCA);
    VexaCameraBase* camera = rig->Build(false);
    ASSERT_TRUE(camera->IsInit());
    ICameraSpecificOptions* options = camera->GetCameraSpecificOptions();
    ASSERT_NE(dynamic_cast<CameraSpecificOptionsE2V*>(options), nullptr);

    const uint8_t on = 1;
    {
        // Arming moves the thread to waiting, firing on the arming thread itself. (The state
        // itself is not read back: a triggered read that times out on the silent stream puts
        // it back to idle at a moment the test does not control.)
        EventRecorder state(camera->GetExposureInfo()->ExposureStateChanged());
        EXPECT_EQ(options->SetData(CameraSpecificOptionsIDs::UseExternalTrigger, &on, 1), 0);
        EXPECT_GE(state.Count(), 1);
    }
    EXPECT_EQ(Word(rig->Sim(), 0x303), 1);
    {
        // The camera's trigger sends a frame, which the armed thread publishes.
        IExposureInfo* info = camera->GetExposureInfo();
        // The recorder has to exist before the trigger fires, or the thread could publish the
        // frame before anyone is counting.
        EventRecorder ready(info->ImageReadyChanged());
        rig->Sim().Readout().FireTrigger();
        // The count passed is a running total, so the second round waits for a second event. Two
        // are allowed for because the first may only report the ready flag being cleared; the loop
        // ends as soon as the flag is set.
        for (int fires = 1; fires <= 2 && !info->GetIsImageReady(); ++fires)
            ASSERT_TRUE(ready.WaitForCount(fires, 30000));
        EXPECT_TRUE(info->GetIsImageReady());
    }

    const uint8_t off = 0;
    EXPECT_EQ(options->SetData(CameraSpecificOptionsIDs::UseExternalTrigger, &off, 1), 0);
    EXPECT_EQ(Word(rig->Sim(), 0x303), 0);
}

TEST_F(FX3CameraVariantsTest, TheBlankCameraOffersItsEEPROMAndUploadOnly)
{
    EXPECT_FALSE(FX3DebugSettings::SetBlankAsVexaPelda.load());
    MakeRig(0xDFC0);
    VexaCameraBase* camera = rig->Build(false);
    ASSERT_NE(dynamic_cast<VexaCameraFX3Blank*>(camera), nullptr);
    EXPECT_TRUE(camera->IsInit());
    // Request 0x31 is sent when a start-up resets the FPGA, so an empty list shows the blank
    // camera initialises without doing that.
    EXPECT_TRUE(rig->Sim().Controls(0x31).empty());
    EXPECT_TRUE(rig->Sim().Controls(0x32).empty());
    EXPECT_EQ(camera->GetExposureInfo(), nullptr);
    EXPECT_FALSE(camera->StartExposure(0.0f));
    EXPECT_EQ(dynamic_cast<TemperatureControlFX3*>(camera->GetTemperatureControl()), nullptr);
    EXPECT_NE(dynamic_cast<FirmwareUploaderFX3*>(camera->GetFirmwareUploader()), nullptr);

    const unsigned char data[4] = {1, 2, 3, 4};
    // Writing and then reading back the same four bytes at 0x100 shows both directions work
    // without an FPGA start-up.
    ASSERT_TRUE(camera->GetEEPDevice2()->WriteEEPROM(0x100, 4, data));
    unsigned char back[4] = {};
    ASSERT_TRUE(camera->GetEEPDevice2()->ReadEEPROM(0x100, 4, back));
    EXPECT_EQ(std::vector<unsigned char>(back, back + 4),
              std::vector<unsigned char>(data, data + 4));
}

TEST_F(FX3CameraVariantsTest, TheBlankAsPeldaSwitchMakesTheBlankBridgeAPelda)
{
    FX3DebugSettings::SetBlankAsVexaPelda.store(true);
    MakeRig(0xDFC0);
    VexaCameraBase* camera = rig->Build(false);
    // Cleared before the first assertion, because a failing ASSERT returns from the test at once
    // and would leave the switch on for later tests. It only has to be on while Build picks the
    // class.
    FX3DebugSettings::SetBlankAsVexaPelda.store(false);
    ASSERT_NE(dynamic_cast<VexaCameraVexaPelda*>(camera), nullptr);
    EXPECT_TRUE(camera->IsInit());
    EXPECT_STREQ(camera->GetCameraDetails()->GetDescription(), "Pelda 16");
}

TEST_F(FX3CameraVariantsTest, AResumedFX3CameraReopensItsDeviceItself)
{
    for (uint16_t pid : {0xDFC0, 0xDFC2}) {
        SCOPED_TRACE(pid);
        MakeRig(pid);
        VexaCameraBase* camera = rig->Build(false);
        ASSERT_TRUE(camera->IsInit());
        camera->Suspend();
        EXPECT_FALSE(rig->Device().IsOpen());
        // The rig's own opening has already added to these totals, so they are noted after the
        // suspend and Resume must raise each by exactly one.
        const int opens = bus.CountCalls(VexaSim::SimCallKind::Open);
        const int configurations = bus.CountCalls(VexaSim::SimCallKind::SetConfiguration);
        const int claims = bus.CountCalls(VexaSim::SimCallKind::ClaimInterface);
        camera->Resume();
        EXPECT_TRUE(rig->Device().IsOpen());
        EXPECT_EQ(bus.CountCalls(VexaSim::SimCallKind::Open), opens + 1);
        EXPECT_EQ(bus.CountCalls(VexaSim::SimCallKind::SetConfiguration), configurations + 1);
        EXPECT_EQ(bus.CountCalls(VexaSim::SimCallKind::ClaimInterface), claims + 1);
        // The device answers again through the camera's parts.
        unsigned char byte = 0;
        EXPECT_TRUE(camera->GetEEPDevice2()->ReadEEPROM(0, 1, &byte));
        rig.reset();
    }
}

}   // namespace
}   // namespace VexaTest
