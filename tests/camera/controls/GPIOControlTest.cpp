/*
 * Checks GPIO controls in two groups. For the Fx2 cameras a rig records the frames sent, and the
 * tests compare those frames, the simulated controller's state and the result codes: 0 for
 * success, 1 for a value outside 16 bits, 4 for a failed transfer. The USB1 and Skylo controls are
 * checked as plain pass-throughs, where wide or negative values and the result of the other side
 * must arrive unchanged. Fx2 tests call Begin for a camera type before they build a control.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "camera/controls/gpio/GPIOControlSkylo.h"
#include "camera/controls/gpio/GPIOControlSonySci.h"
#include "camera/controls/gpio/GPIOControlStandard.h"
#include "camera/controls/gpio/GPIOControlUSB1.h"
#include "device/legacy/USB1Wrapper.h"
#include "sim/legacy/SimCorvanLibrary.h"
#include "sim/usb/SimFx2GpioModel.h"
#include "support/camera/Fx2ControlFixture.h"
#include "support/remote/SkyloWrapperFixture.h"

using namespace VexaCore;
using namespace VexaTest;
using VexaSim::SimFx2CameraCommand;
using VexaSim::SimFx2Transport;

namespace {

// The control is built on raw pointers into the rig, so it must not be used after the rig that
// Begin returned is gone.
std::unique_ptr<IGPIOControl> MakeGpio(Fx2CameraRig& rig)
{
    if (rig.Type() == VexaCameraType::CameraTypeSonySci)
        return std::make_unique<GPIOControlSonySci>(&rig.io, &rig.devices->sci);
    return std::make_unique<GPIOControlStandard>(&rig.io, rig.commands.get());
}

}   // namespace

class GPIOControl : public Fx2ControlFixture
{};

TEST_F(GPIOControl, TheInformationIsTwoWordsInTheTransportsByteOrder)
{
    struct Row
    {
        VexaCameraType type;
        std::vector<uint8_t> reply;
        std::string frame;
    };
    // The same two numbers come back in each row: I2C and Parallel replies put the low byte first,
    // so 34 12 reads as 0x1234, while the SPI reply puts the high byte first. The Parallel frame
    // also widens each command byte to two, so 82 becomes 82 00.
    const Row rows[] = {
        {VexaCameraType::CameraTypeVym, {0x34, 0x12, 0x78, 0x56}, "I2C 56 79 6D 82"},
        {VexaCameraType::CameraTypeZelk,
         {0x34, 0x12, 0x78, 0x56},
         "Parallel 43 00 4D 00 44 00 82 00"},
        {VexaCameraType::CameraTypeSonySci,
         {0x12, 0x34, 0x56, 0x78},
         "SPI 43 4D 44 82 00 00 00 00"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(static_cast<int>(row.type));
        Fx2CameraRig& rig = Begin(row.type);
        rig.Controller().Gpio().SetInformation(row.reply);
        auto gpio = MakeGpio(rig);
        EXPECT_TRUE(gpio->HasGPIO());
        int first = -1;
        int second = -1;

        EXPECT_EQ(gpio->GetGpioInformation(&first, &second), 0);

        EXPECT_EQ(first, 0x1234);
        EXPECT_EQ(second, 0x5678);
        EXPECT_EQ(rig.Steps(), std::vector<std::string>{row.frame});
        EXPECT_EQ(UnlockedTraffic(), std::vector<std::string>{});
    }
}

TEST_F(GPIOControl, DirectionAndValuesTravelAsOneWordAndWiderValuesAreRefused)
{
    struct Row
    {
        VexaCameraType type;
        std::string direction;
        std::string values;
    };
    // 0xABCD shows the byte order, CD AB over I2C and AB CD over SPI; 0xFFFF is the largest value
    // accepted.
    const Row rows[] = {
        {VexaCameraType::CameraTypeVym, "I2C 56 79 6D 83 CD AB", "I2C 56 79 6D 84 FF FF"},
        {VexaCameraType::CameraTypeSonySci, "SPI 43 4D 44 83 AB CD", "SPI 43 4D 44 84 FF FF"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(static_cast<int>(row.type));
        Fx2CameraRig& rig = Begin(row.type);
        auto gpio = MakeGpio(rig);

        EXPECT_EQ(gpio->SetGpioDirection(0xABCD), 0);
        EXPECT_EQ(gpio->SetGpioValues(0xFFFF), 0);
        // 0x10000 is one past the 16-bit range and would be cut to 0; -1 would be cut to 0xFFFF.
        // Both must be refused instead of truncated.
        for (int refused : {0x10000, -1}) {
            EXPECT_EQ(gpio->SetGpioDirection(refused), 1) << refused;
            EXPECT_EQ(gpio->SetGpioValues(refused), 1) << refused;
        }

        // Checked after the refused calls, so two frames in total prove that a refusal sends
        // nothing.
        EXPECT_EQ(rig.Steps(), (std::vector<std::string>{row.direction, row.values}));
        EXPECT_EQ(rig.Controller().Gpio().Direction(), 0xABCD);
        EXPECT_EQ(rig.Controller().Gpio().Values(), 0xFFFF);
        EXPECT_EQ(UnlockedTraffic(), std::vector<std::string>{});
    }
}

TEST_F(GPIOControl, AFailedSendOrAShortReplyAnswersFourAndIsNotSentAgain)
{
    {
        SCOPED_TRACE("Vym, every bridge command fails");
        Fx2CameraRig& rig = Begin(VexaCameraType::CameraTypeVym);
        auto sleeps = rig.journal.CaptureSleeps();
        auto gpio = MakeGpio(rig);
        FailEveryBridgeCommand();
        int first = 7;
        EXPECT_EQ(gpio->GetGpioInformation(&first, nullptr), 4);
        EXPECT_EQ(first, 7) << "nothing is written on failure";
        EXPECT_EQ(gpio->SetGpioDirection(1), 4);
        EXPECT_EQ(gpio->SetGpioValues(1), 4);
        bus.ClearFaults();
    }
    {
        SCOPED_TRACE("Vym, a two-byte reply");
        Fx2CameraRig& rig = Begin(VexaCameraType::CameraTypeVym);
        auto sleeps = rig.journal.CaptureSleeps();
        // Two bytes arrive where the control needs four. The first word alone would be readable,
        // yet neither output may be written.
        rig.Controller().Respond(SimFx2Transport::I2C, 0x82, [](const SimFx2CameraCommand&) {
            return std::vector<uint8_t>{0x34, 0x12};
        });
        auto gpio = MakeGpio(rig);
        int first = 7;
        int second = 8;
        EXPECT_EQ(gpio->GetGpioInformation(&first, &second), 4);
        EXPECT_EQ(first, 7);
        EXPECT_EQ(second, 8);
        EXPECT_EQ(rig.CommandNames(), std::vector<std::string>{"I2C 82"});
    }
    {
        SCOPED_TRACE("SonySci, a failed SPI chunk");
        Fx2CameraRig& rig = Begin(VexaCameraType::CameraTypeSonySci);
        auto sleeps = rig.journal.CaptureSleeps();
        auto gpio = MakeGpio(rig);
        for (int step = 0; step < 3; ++step) {
            // The fault is armed anew for each step, so each of the three calls meets its own
            // failed chunk.
            rig.Board().WithSpi([](VexaSim::SimFx2Spi& spi) { spi.FailChunk(1); });
            const int result = step == 0 ? gpio->GetGpioInformation(nullptr, nullptr)
                : step == 1              ? gpio->SetGpioDirection(3)
                                         : gpio->SetGpioValues(3);
            EXPECT_EQ(result, 4) << step;
        }
    }
}

TEST(GPIOControlUSB1, PassesEveryValueAndResultOfTheLibraryThrough)
{
    VexaSim::SimCorvanLibrary sim;
    VexaSim::SimCorvanCameraSpec spec = sim.Camera("Legacy One", "L-0001");
    // 0x12345 does not fit in 16 bits and -3 is negative, so masking to 16 bits in the control
    // would change both.
    spec.gpioFirst = 0x12345;
    spec.gpioSecond = -3;
    ASSERT_TRUE(sim.Plug(1, spec));
    USB1Wrapper wrapper(VexaSim::SimCorvanLibrary::FullPath());
    wrapper.Init();
    void* handle = wrapper.Connect(1);
    ASSERT_NE(handle, nullptr);
    GPIOControlUSB1 gpio(handle, &wrapper);
    EXPECT_TRUE(gpio.HasGPIO());
    // Drops the calls made while connecting, so that the list below holds just the three made
    // through the control.
    sim.ClearCalls();

    int first = 0;
    int second = 0;
    EXPECT_EQ(gpio.GetGpioInformation(&first, &second), 0);
    EXPECT_EQ(first, 0x12345);
    EXPECT_EQ(second, -3);
    // The forced 9 must reach the caller as it is, and -1 and 0x10000, which the Fx2 controls
    // refuse, must be passed on.
    ASSERT_TRUE(sim.SetResult("CorvanSetGpioDirection", 9));
    EXPECT_EQ(gpio.SetGpioDirection(-1), 9);
    EXPECT_EQ(gpio.SetGpioValues(0x10000), 0);

    const auto calls = sim.Calls();
    ASSERT_EQ(calls.size(), 3u);
    EXPECT_STREQ(calls[0].entry, "CorvanGetGpioInformation");
    EXPECT_STREQ(calls[1].entry, "CorvanSetGpioDirection");
    EXPECT_EQ(calls[1].ints[0], -1);
    EXPECT_STREQ(calls[2].entry, "CorvanSetGpioValues");
    EXPECT_EQ(calls[2].ints[0], 0x10000);
    for (const VexaSim::SimCorvanCall& call : calls)
        EXPECT_EQ(call.handle, handle) << call.entry;
}

class GPIOControlSkyloService : public SkyloWrapperFixture
{};

TEST_F(GPIOControlSkyloService, PassesEveryValueAndResultOfTheServiceThrough)
{
    StartService();
    Cameras().SetDevice(0, VexaSim::SimRemoteDevice{});
    SkyloWrapper& wrapper = ConnectedWrapper();
    void* handle = wrapper.Connect(0);
    ASSERT_NE(handle, nullptr);
    GPIOControlSkylo gpio(handle, &wrapper);
    EXPECT_TRUE(gpio.HasGPIO());

    EXPECT_EQ(gpio.SetGpioDirection(-1), 0);
    int first = 0;
    int second = 0;
    EXPECT_EQ(gpio.GetGpioInformation(&first, &second), 0);
    // The simulated service reports the direction set above as the first word; the second is still
    // 0 because no values have been set.
    EXPECT_EQ(first, -1);
    EXPECT_EQ(second, 0);
    // The result travels as a 32-bit integer with its low byte first, so these bytes read as 3.
    const std::vector<uint8_t> result3 = {3, 0, 0, 0};
    Service().SetHandler(
        1303, [result3](const VexaSim::SimRemoteCall&) { return std::optional(result3); });
    EXPECT_EQ(gpio.SetGpioValues(0x10000), 3);

    const auto sent = Sent();
    // Setting up the connection may have sent calls too, so the last three are picked from the
    // end.
    ASSERT_GE(sent.size(), 3u);
    const auto& direction = sent[sent.size() - 3];
    EXPECT_EQ(direction.methodId, 1302);
    // The argument sits in bytes 4 to 7, low byte first: -1 is FF FF FF FF here, and 0x10000 is 00
    // 00 01 00 in the last call.
    EXPECT_EQ(direction.payload,
              (std::vector<uint8_t>{0x00, 0x00, 0x00, 0x40, 0xFF, 0xFF, 0xFF, 0xFF, 0, 0, 0, 0}));
    EXPECT_EQ(sent[sent.size() - 2].methodId, 1301);
    EXPECT_EQ(sent.back().methodId, 1303);
    EXPECT_EQ(sent.back().payload,
              (std::vector<uint8_t>{0x00, 0x00, 0x00, 0x40, 0x00, 0x00, 0x01, 0x00, 0, 0, 0, 0}));
}
