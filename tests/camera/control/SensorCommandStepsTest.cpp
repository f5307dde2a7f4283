/*
 * Runs single sensor commands on each camera family and compares what reaches the simulated
 * camera. A table pairs a step with the expected wire traffic, and one loop starts a new rig for
 * each row, runs the step through the common interface and checks commands, pins and locking.
 * Separate tests cover the Brivo amplifier bit, the null object and the legacy library camera,
 * where calls are looked for in the library instead of on a wire.
 */
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "camera/control/VexaCameraControlEmpty.h"
#include "camera/control/VexaCameraControlUSB1.h"
#include "device/legacy/USB1Wrapper.h"
#include "sim/legacy/SimCorvanLibrary.h"
#include "support/camera/SensorCommandFixture.h"

using namespace VexaCore;
using namespace VexaTest;

namespace {

using Step = std::function<void(IManagableVexaCameraControl&)>;

// One step of a family's object and what reaches the camera: its commands (and the shutter),
// and whether the FX2 pin 6 goes low.
struct StepRow
{
    const char* name;
    VexaCameraType type;
    Step step;
    std::vector<std::string> steps;
    // A row that leaves this out expects no pin command at all.
    bool pinLow = false;
};

// The argument tells whether the frame is dark: true leaves the shutter shut, false opens it after
// the clear, as the Zelk rows show.
const Step Clear = [](IManagableVexaCameraControl& c) { c.ClearCCD(true); };
const Step ClearOpening = [](IManagableVexaCameraControl& c) { c.ClearCCD(false); };
const Step ClearVReg = [](IManagableVexaCameraControl& c) { c.ClearVReg(); };
const Step AmplifierOn = [](IManagableVexaCameraControl& c) { c.EnableAmplifier(true); };
const Step AmplifierOff = [](IManagableVexaCameraControl& c) { c.EnableAmplifier(false); };
const Step CleanUp = [](IManagableVexaCameraControl& c) { c.CleanUpAfterCancel(); };
// The check sits inside the step, so a family that refuses a manual start fails here, before its
// wire is compared.
const Step StartManual = [](IManagableVexaCameraControl& c) {
    EXPECT_TRUE(c.StartManualExposure(false));
};

std::vector<StepRow> StepRows()
{
    using T = VexaCameraType;
    // Zelk sends 16-bit words low byte first, so each command byte is followed by a zero: 04 goes
    // out as 04 00.
    const std::string zelk = "Parallel 43 00 4D 00 44 00 ";
    // An empty list of steps is still compared: no command and no shutter movement may be seen
    // then.
    return {
        {"Vym clear", T::CameraTypeVym, Clear, {"I2C 56 79 6D 04", "I2C 56 79 6D 05"}},
        {"Vym vertical register", T::CameraTypeVym, ClearVReg, {"I2C 56 79 6D 42"}},
        {"Vym amplifier on", T::CameraTypeVym, AmplifierOn, {"I2C 56 79 6D 02 01"}},
        {"Vym clean-up", T::CameraTypeVym, CleanUp, {}, true},
        {"Zelk dark clear keeps the shutter shut",
         T::CameraTypeZelk,
         Clear,
         {zelk + "04 00", zelk + "05 00"}},
        {"Zelk clear opens the shutter after both commands",
         T::CameraTypeZelk,
         ClearOpening,
         {zelk + "04 00", zelk + "05 00", "OpenShutter"}},
        {"Zelk manual start is a clear",
         T::CameraTypeZelk,
         StartManual,
         {zelk + "04 00", zelk + "05 00", "OpenShutter"}},
        {"Zelk vertical register", T::CameraTypeZelk, ClearVReg, {zelk + "42 00"}},
        {"Zelk amplifier on", T::CameraTypeZelk, AmplifierOn, {zelk + "02 00 01 00"}},
        {"Zelk clean-up", T::CameraTypeZelk, CleanUp, {}, true},
        {"SciCam clear", T::CameraTypeSciCam, Clear, {"SPI 43 4D 44 04"}},
        {"SciCam vertical register", T::CameraTypeSciCam, ClearVReg, {"SPI 43 4D 44 53"}},
        {"SciCam amplifier on", T::CameraTypeSciCam, AmplifierOn, {"SPI 43 4D 44 02 01 00"}},
        {"SciCam clean-up", T::CameraTypeSciCam, CleanUp, {}, true},
        {"SonySci clear", T::CameraTypeSonySci, Clear, {"SPI 43 4D 44 04"}},
        {"SonySci vertical register", T::CameraTypeSonySci, ClearVReg, {"SPI 43 4D 44 53"}},
        {"SonySci amplifier on", T::CameraTypeSonySci, AmplifierOn, {"SPI 43 4D 44 02 01 00"}},
        {"SonySci clean-up clocks two single zeros",
         T::CameraTypeSonySci,
         CleanUp,
         {"SPI 00", "SPI 00"}},
        {"Brivo clear",
         T::CameraTypeBrivo,
         Clear,
         {"Kv 22 20", "Kv 10 00", "Kv 26 20", "Kv 50 00"}},
        {"Brivo vertical register", T::CameraTypeBrivo, ClearVReg, {"Kv 24 20"}},
        {"Brivo amplifier off", T::CameraTypeBrivo, AmplifierOff, {"Kv 20 00"}},
        {"Brivo clean-up", T::CameraTypeBrivo, CleanUp, {}, true},
    };
}

}   // namespace

class SensorSteps : public SensorCommandFixture
{};

TEST_F(SensorSteps, EachFamilyClearsSwitchesAndCleansUpOnItsWireUnderTheLock)
{
    // 0xBF is every bit of a byte except bit 6 (0xFF - 0x40), which singles out pin 6.
    const WireBytes pin6Low = PortPairs(0, 0xBF, 0x00, true);
    for (const StepRow& row : StepRows()) {
        SCOPED_TRACE(row.name);
        Fx2CameraRig& rig = Begin(row.type);
        // The Brivo rows need this bit set beforehand: the clear carries it along in 22 20 and 26
        // 20, and switching the amplifier off removes it, giving 20 00.
        rig.brivo.Set(0x20);

        row.step(*control);

        EXPECT_EQ(Steps(), row.steps);
        int pinCommands = 0;
        for (const VexaSim::SimBridgeCommand& command : rig.Bridge().Commands())
            if (command.command == 1) {
                // Each pin command found must carry the pin 6 payload, and the count below tells
                // one from none or two.
                ++pinCommands;
                EXPECT_EQ(command.payload, pin6Low);
            }
        EXPECT_EQ(pinCommands, row.pinLow ? 1 : 0);
        EXPECT_EQ(Unlocked(), std::vector<std::string>{});
        EXPECT_TRUE(rig.io.Balanced());
        // The Zelk clear sends two commands and may move the shutter, all within this single lock.
        EXPECT_EQ(rig.io.LockCount(), 1) << "one action per step";
    }
}

TEST_F(SensorSteps, TheBrivoAmplifierLivesInTheSharedConfiguration)
{
    Fx2CameraRig& rig = Begin(VexaCameraType::CameraTypeBrivo);
    rig.brivo.Set(0x20);

    control->EnableAmplifier(false);
    EXPECT_EQ(rig.brivo.GetValue(), 0x00);
    control->EnableAmplifier(true);
    EXPECT_EQ(rig.brivo.GetValue(), 0x20);

    EXPECT_EQ(Steps(), (std::vector<std::string>{"Kv 20 00", "Kv 20 20"}));
    // The top four bits of a frame are the register and the other twelve its value, so 20 20
    // leaves 0x020 in register 2.
    EXPECT_EQ(rig.Controller().Kv()->Value(2), 0x020);
}

TEST(SensorCommandsWithoutASensor, TheNullObjectAnswersFalseAndDoesNothing)
{
    VexaCameraControlEmpty& none = VexaCameraControlEmpty::App;
    none.ClearVReg();
    none.EnableAmplifier(true);
    none.ShutdownThreadBasedObjects();
    none.ClearCCD(false);
    none.CleanUpAfterCancel();
    EXPECT_FALSE(none.StartManualExposure(false));
    // The null exposure is part of the check: the answer must be false without one being supplied.
    EXPECT_FALSE(none.SendReadCCD(nullptr, 100.0f, false, false, false, false));
}

// The legacy library's camera: only the vertical-register clear and the amplifier reach the
// library, with the library's own handle; nothing else is called.
TEST(SensorCommandsOfALegacyCamera, ReachTheLibraryDirectlyWithItsHandle)
{
    VexaSim::SimCorvanLibrary library;
    ASSERT_TRUE(library.Plug(0, "Legacy One", "L-0001"));
    // Declared after the library, so it is destroyed first, while the library it uses still
    // exists.
    USB1Wrapper wrapper(VexaSim::SimCorvanLibrary::FullPath());
    wrapper.Init();
    void* handle = wrapper.Connect(0);
    ASSERT_NE(handle, nullptr);
    // Drops whatever Init and Connect called, so that the two calls below are the whole list.
    library.ClearCalls();
    VexaCameraControlUSB1 control(handle, &wrapper);
    PlainExposure exposure;

    control.ClearVReg();
    control.EnableAmplifier(true);
    control.ClearCCD(false);
    control.CleanUpAfterCancel();
    control.ShutdownThreadBasedObjects();
    EXPECT_FALSE(control.StartManualExposure(false));
    EXPECT_FALSE(control.SendReadCCD(&exposure, 100.0f, false, false, false, false));

    const auto calls = library.Calls();
    ASSERT_EQ(calls.size(), 2u);
    EXPECT_STREQ(calls[0].entry, "CorvanClearVRegs");
    EXPECT_EQ(calls[0].handle, handle);
    EXPECT_EQ(calls[0].nmrInts, 0);
    EXPECT_STREQ(calls[1].entry, "CorvanSetAmplifierSwitched");
    EXPECT_EQ(calls[1].handle, handle);
    // Asserted rather than expected, since the next check reads the first integer.
    ASSERT_EQ(calls[1].nmrInts, 1);
    EXPECT_EQ(calls[1].ints[0], 1);
    wrapper.Disconnect(handle);
}
