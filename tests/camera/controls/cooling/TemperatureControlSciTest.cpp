#include "camera/controls/cooling/TemperatureControlSci.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "support/camera/Fx2CoolingFixture.h"

using namespace VexaCore;
using namespace VexaTest;
using StepList = std::vector<std::string>;

namespace {

// A SciCam (or SonySci) cooler on the simulated camera over the system's "CMD" channel and
// EEPROM; sleeps of the test thread are journaled, the worker stopped after construction.
class SciCooler : public Fx2CoolingFixture
{
protected:
    class Cooler : public TemperatureControlSci
    {
    public:
        using TemperatureControlSci::DoGetWindowHeaterPower;
        using TemperatureControlSci::DoSetWindowHeaterPower;
        using TemperatureControlSci::TemperatureControlSci;
        using TemperatureControlSci::ThreadPass;
        using TemperatureControlSci::WorkerRunning;
    };

    void SetUp() override
    {
        Fx2CoolingFixture::SetUp();
        Begin(VexaCameraType::CameraTypeSciCam);
    }
    void TearDown() override
    {
        control.reset();
        sleeps.reset();
        Fx2CoolingFixture::TearDown();
    }
    void Begin(VexaCameraType type)
    {
        control.reset();
        sleeps.reset();
        StartCamera(type);
        sleeps = Rig().journal.CaptureSleeps();
    }
    Cooler& Make(bool heater = false)
    {
        control.reset();
        control = std::make_unique<Cooler>(&Rig().io, &Rig().devices->sci, eeprom.get(), heater);
        control->StopAndJoin();
        return *control;
    }
    // The frame of the last camera command with this opcode.
    std::string Frame(int opcode)
    {
        std::string frame = "(none)";
        const std::vector<std::string> frames = Rig().Frames();
        const std::vector<std::string> names = Rig().CommandNames();
        char name[16];
        std::snprintf(name, sizeof name, "SPI %02X", opcode);
        for (size_t i = 0; i < names.size(); ++i)
            if (names[i] == name)
                frame = frames[i];
        return frame;
    }
    uint8_t HeaterByte()
    {
        return Rig().Board().WithI2C([](VexaSim::SimFx2I2C& i2c) { return i2c.Eeprom()[256]; });
    }

    std::unique_ptr<VexaCore::Platform::ScopedSleepRecorder> sleeps;
    std::unique_ptr<Cooler> control;
};

const StepList Sync = {"SPI FD unlocked", "SPI 50 unlocked"};

StepList Then(StepList first, const StepList& more)
{
    first.insert(first.end(), more.begin(), more.end());
    return first;
}

}   // namespace

TEST_F(SciCooler, WaitsThenProbesSyncsAndRefreshesOnEitherFamily)
{
    for (VexaCameraType type :
         {VexaCameraType::CameraTypeSciCam, VexaCameraType::CameraTypeSonySci}) {
        SCOPED_TRACE(static_cast<int>(type));
        Begin(type);
        cooler->SetSensors({{2, 745}});
        cooler->SetFlags(0x18);
        cooler->SetLimits(3, 90);
        Cooler& made = Make();
        EXPECT_EQ(TakeSteps(),
                  Then({"Sleep 1000", "SPI 36 unlocked", "SPI 37 unlocked", "SPI 34 unlocked"},
                       Then(Sync, {"SPI 35", "SPI 37"})));
        int flags = 0, minLevel = 0, maxLevel = 0, temperature = 0;
        EXPECT_EQ(made.CoolingInfo(&flags, nullptr, &minLevel, &maxLevel, nullptr), 0);
        EXPECT_EQ(std::vector<int>({flags, minLevel, maxLevel}), std::vector<int>({0x18, 3, 90}));
        EXPECT_EQ(made.SensorInfo(1, &temperature), 0);
        EXPECT_EQ(temperature, 4);
    }
}

TEST_F(SciCooler, ACameraWithoutSensorsIsAskedNoSensorAndCoolsAllTheSame)
{
    cooler->SetSensors({});
    cooler->SetFlags(0x00);
    Cooler& made = Make();
    EXPECT_EQ(TakeSteps(), Then({"Sleep 1000", "SPI 36 unlocked", "SPI 34 unlocked"}, Sync));
    EXPECT_EQ(Lines(),
              StepList({"** TemperatureControlSci **", "** Cooling Initialise 0 0",
                        "\tDoesn't Have Temp Control"}));
    EXPECT_FALSE(made.WorkerRunning());
    log.Clear();
    // Its setters reach the camera, which has no mode for a set point.
    EXPECT_EQ(made.SetCooling(100), 1);
    EXPECT_EQ(TakeSteps(), StepList({"SPI 35"}));
    EXPECT_EQ(Lines(), StepList({"** DoSetCooling 100 **"}));
}

TEST_F(SciCooler, AFailedSensorProbeOrHandshakeLeavesItWithoutCooling)
{
    struct Row
    {
        const char* name;
        std::function<void()> fault;
        std::string line;
    };
    const Row rows[] = {
        {"the first sensor",
         [&] { Rig().Board().WithSpi([](VexaSim::SimFx2Spi& spi) { spi.FailChunk(2); }); },
         "\tFailed 1"},
        {"the handshake, also after the reset pulse",
         [&] {
             Rig().Board().WithCmdSlave(
                 [](VexaSim::SimSpiCmdSlave& slave) { slave.FailHandshakes(2); });
         },
         "\tFailed 2"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        Begin(VexaCameraType::CameraTypeSciCam);
        row.fault();
        Cooler& made = Make(true);
        EXPECT_EQ(Lines().back(), row.line);
        EXPECT_FALSE(made.WorkerRunning());
        EXPECT_FALSE(made.HasWindowHeater());
        EXPECT_EQ(made.SetCooling(0), 1);
    }
}

TEST_F(SciCooler, AFailedCountMeansNoSensorsAndASilentInfoReadsZeros)
{
    cooler->FailNextExchange();   // the count
    cooler->Silence(0x34);
    Cooler& made = Make();
    EXPECT_EQ(TakeSteps(), Then({"Sleep 1000", "SPI 34 unlocked"}, Sync));
    int count = -1, flags = -1;
    EXPECT_EQ(made.SensorInfo(0, &count), 0);
    EXPECT_EQ(count, 0);
    made.CoolingInfo(&flags, nullptr, nullptr, nullptr, nullptr);
    EXPECT_EQ(flags, 0);
}

TEST_F(SciCooler, TheRefreshReadsBigEndianWordsAndKeepsTheStateWhenTheStatusFails)
{
    Cooler& made = Make();
    cooler->SetLevel(2);
    cooler->SetSetPoint(140);
    cooler->SetSensors({{1, 1023}});
    made.ThreadPass();
    int flags = 0, level = 0, setPoint = 0, temperature = 0;
    EXPECT_EQ(made.CoolingInfo(&flags, &level, nullptr, nullptr, &setPoint), 0);
    EXPECT_EQ(std::vector<int>({flags, level, setPoint}), std::vector<int>({0x10, 2, -1483}));
    EXPECT_EQ(made.SensorInfo(1, &temperature), 0);
    EXPECT_EQ(temperature, 27000);

    cooler->SetLevel(9);
    cooler->FailNextExchange();   // the status
    log.Clear();
    made.ThreadPass();
    made.CoolingInfo(&flags, &level, nullptr, nullptr, &setPoint);
    EXPECT_EQ(level, 2);
    Rig().Board().WithSpi([](VexaSim::SimFx2Spi& spi) { spi.FailChunk(2); });   // the sensor
    made.ThreadPass();
    EXPECT_EQ(Lines(), StepList({"TemperatureControlSci::DoSensorInfo - No Response!"}));
}

TEST_F(SciCooler, SetPointsAndPowerLevelsTravelBigEndianAndAreAcknowledgedInByte1)
{
    struct Row
    {
        const char* name;
        int flags;
        bool power;
        int value;
        int ack;
        int result;
        std::string frame;   // "(none)" when nothing is set
        StepList lines;
    };
    const Row rows[] = {
        {"a regulator's counts",
         0x10,
         false,
         -1500,
         1,
         0,
         "43 4D 44 38 00 8C 00 00",
         {"** DoSetCooling -1500 **"}},
        {"a switch takes the set point as it is",
         0x04,
         false,
         200,
         1,
         0,
         "43 4D 44 38 FF C8 00 00",
         {"** DoSetCooling 200 **"}},
        {"a refusal",
         0x10,
         false,
         -1500,
         0,
         4,
         "43 4D 44 38 00 8C 00 00",
         {"** DoSetCooling -1500 **", "TemperatureControlSci::DoSetCooling - No Response!"}},
        {"no mode for a set point", 0x20, false, 100, 1, 1, "(none)", {"** DoSetCooling 100 **"}},
        {"below the sensor's scale",
         0x10,
         false,
         -6049,
         1,
         1,
         "(none)",
         {"** DoSetCooling -6049 **"}},
        {"no cooler", 0xFFFF, false, 100, 1, 0, "(none)", {"** DoSetCooling 100 **", "\tFailed 1"}},
        {"a power level",
         0x08,
         true,
         5,
         1,
         0,
         "43 4D 44 38 FF 05 00 00",
         {"** DoSetCoolingPower 5 **"}},
        {"a refused power level",
         0x08,
         true,
         5,
         2,
         4,
         "43 4D 44 38 FF 05 00 00",
         {"** DoSetCoolingPower 5 **", "TemperatureControlSci::DoSetCooling - No Response!"}},
        {"no power on a regulator",
         0x10,
         true,
         5,
         1,
         1,
         "(none)",
         {"** DoSetCoolingPower 5 **", "\tFailed 2"}},
        {"no power without a cooler",
         0xFFFF,
         true,
         5,
         1,
         0,
         "(none)",
         {"** DoSetCoolingPower 5 **", "\tFailed 1"}},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        cooler->SetFlags(row.flags);
        cooler->SetLimits(0, 10);
        Cooler& made = Make();
        Rig().ClearTraffic();
        log.Clear();
        cooler->Acknowledge(row.ack);
        EXPECT_EQ(row.power ? made.SetCoolingPower(row.value) : made.SetCooling(row.value),
                  row.result);
        EXPECT_EQ(Frame(0x38), row.frame);
        StepList lines = Lines();
        if (lines.size() > row.lines.size())
            lines.resize(row.lines.size());   // the refresh's lines follow
        EXPECT_EQ(lines, row.lines);
    }
}

TEST_F(SciCooler, WarmUpIsOneShortFrameAndAFailedExchangeAnswers4)
{
    Cooler& made = Make();
    Rig().ClearTraffic();
    EXPECT_EQ(made.CoolerWarmUp(), 0);
    EXPECT_EQ(Frame(0x39), "43 4D 44 39");
    EXPECT_EQ(cooler->WarmUps(), 1);
    cooler->FailNextExchange();
    log.Clear();
    EXPECT_EQ(made.CoolerWarmUp(), 4);
    EXPECT_EQ(Lines().front(), "TemperatureControlSci::DoCoolerWarmUp - No Response!");
}

TEST_F(SciCooler, TheHeaterPowerGoesToTheCameraAndItsEepromAndReadsBackFromThere)
{
    Cooler& made = Make(true);
    EXPECT_TRUE(made.HasWindowHeater());
    Rig().ClearTraffic();
    EXPECT_EQ(made.SetWindowHeaterPower(200), 0);
    EXPECT_EQ(Frame(0x3A), "43 4D 44 3A 01 C8");
    EXPECT_EQ(HeaterByte(), 0xC8);
    Rig().Board().WithI2C([](VexaSim::SimFx2I2C& i2c) { i2c.Eeprom()[256] = 0x37; });
    int power = -1;
    EXPECT_EQ(made.GetWindowHeaterPower(&power), 0);
    EXPECT_EQ(power, 0x37);

    // Powers the byte cannot carry are refused before any traffic.
    Rig().ClearTraffic();
    EXPECT_EQ(made.SetWindowHeaterPower(256), 1);
    EXPECT_EQ(made.SetWindowHeaterPower(-1), 1);
    EXPECT_EQ(Rig().Frames(), StepList({}));
    EXPECT_EQ(HeaterByte(), 0x37);

    struct Row
    {
        const char* name;
        std::function<void()> fault;
        bool eepromWritten;
    };
    const Row rows[] = {
        {"the heater command", [&] { cooler->FailNextExchange(); }, false},
        {"the EEPROM write",
         [&] { Rig().Board().WithI2C([](VexaSim::SimFx2I2C& i2c) { i2c.NakAccess(1); }); }, false},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        Rig().Board().WithI2C([](VexaSim::SimFx2I2C& i2c) { i2c.Eeprom()[256] = 0x00; });
        row.fault();
        EXPECT_EQ(made.SetWindowHeaterPower(99), 7);
        EXPECT_EQ(HeaterByte() == 99, row.eepromWritten);
    }
    Rig().Board().WithI2C([](VexaSim::SimFx2I2C& i2c) { i2c.NakAccess(1); });
    power = -1;
    EXPECT_EQ(made.GetWindowHeaterPower(&power), 7);
    EXPECT_EQ(power, 0);
}

TEST_F(SciCooler, WithoutAHeaterThePublicCallsAnswer1AndTheStepsThemselves5)
{
    Cooler& made = Make(false);
    Rig().ClearTraffic();
    int power = -1;
    EXPECT_EQ(made.SetWindowHeaterPower(10), 1);
    EXPECT_EQ(made.GetWindowHeaterPower(&power), 1);
    EXPECT_EQ(made.DoSetWindowHeaterPower(256), 5);
    EXPECT_EQ(made.DoGetWindowHeaterPower(&power), 5);
    EXPECT_EQ(power, -1);
    EXPECT_EQ(Rig().Frames(), StepList({}));
}
