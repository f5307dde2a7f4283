#include "camera/controls/cooling/TemperatureControlFX3.h"

#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "sim/usb/SimFx3CoolerModel.h"
#include "support/common/FakeCameraIO.h"
#include "support/usb/SimFx3DeviceFixture.h"

using namespace VexaCore;
using namespace VexaTest;
using VexaSim::SimFx3CoolerModel;

namespace {

// An FX3 cooler over the system's FX3 device on a simulated FX3 camera with its cooler model;
// the worker is stopped right after construction.
class Fx3Cooler : public SimFx3DeviceFixture
{
protected:
    class Cooler : public TemperatureControlFX3
    {
    public:
        using TemperatureControlFX3::TemperatureControlFX3;
        using TemperatureControlFX3::ThreadPass;
    };

    void SetUp() override
    {
        SimFx3DeviceFixture::SetUp();
        model = std::make_unique<SimFx3CoolerModel>(Camera());
    }
    void TearDown() override
    {
        control.reset();
        model.reset();
        SimFx3DeviceFixture::TearDown();
    }
    Cooler& Make()
    {
        control = std::make_unique<Cooler>(&io, fx3.get());
        control->StopAndJoin();
        return *control;
    }
    std::vector<int> Info()
    {
        int flags = 0, level = 0, minLevel = 0, maxLevel = 0, setPoint = 0;
        const int status = control->CoolingInfo(&flags, &level, &minLevel, &maxLevel, &setPoint);
        return {status, flags, level, minLevel, maxLevel, setPoint};
    }
    int Temperature(int* status = nullptr)
    {
        int value = -1;
        const int result = control->SensorInfo(1, &value);
        if (status != nullptr)
            *status = result;
        return value;
    }

    FakeCameraIO io;
    std::unique_ptr<SimFx3CoolerModel> model;
    std::unique_ptr<Cooler> control;
};

}   // namespace

TEST_F(Fx3Cooler, OneSensorInHundredthsLevels0To100AndTheFlagsAsASignedWord)
{
    model->SetFlags(0x18);
    model->SetLevel(40);
    model->SetTemperatureCode(12000);
    Make();
    EXPECT_EQ(Info(), std::vector<int>({0, 0x18, 40, 0, 100, 0}));
    int count = 0;
    EXPECT_EQ(control->SensorInfo(0, &count), 0);
    EXPECT_EQ(count, 1);
    EXPECT_EQ(Temperature(), 2000);

    control.reset();
    model->SetFlags(0xFFFF);
    Make();
    EXPECT_EQ(Info()[1], -1);

    control.reset();
    model->FailReads(SimFx3CoolerModel::FlagsCode, 2);   // the probe and the first refresh
    Make();
    EXPECT_EQ(Info()[1], 0);
}

TEST_F(Fx3Cooler, TheTemperatureIsDecodedInDoubleAndAFailedReadStoresZero)
{
    Make();
    struct Row
    {
        const char* name;
        int code;
        bool fail;
        int reported;
    };
    const Row rows[] = {
        {"20 degrees", 12000, false, 2000},
        {"0.03 degrees, not 0.02", 10003, false, 3},
        {"-100 degrees", 0, false, -10000},
        {"a failed read", 12000, true, 0},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        model->SetTemperatureCode(static_cast<uint16_t>(row.code));
        if (row.fail)
            model->FailReads(SimFx3CoolerModel::TemperatureCode);
        control->ThreadPass();
        int status = -1;
        EXPECT_EQ(Temperature(&status), row.reported);
        EXPECT_EQ(status, 0);
    }
}

TEST_F(Fx3Cooler, SetPointsAreCodedInDoubleAndOnesTheWordCannotCarryAreRefused)
{
    Make();
    struct Row
    {
        const char* name;
        int setPoint;
        int result;
        int code;   // sent, or -1 for nothing
    };
    const Row rows[] = {
        {"-15 degrees", -1500, 0, 8500},
        {"-35.99 degrees truncates", -3599, 0, 6400},
        {"the top of the word", 55535, 0, 65535},
        {"below -100 degrees would wrap", -10001, 1, -1},
        {"above the word would wrap", 55536, 1, -1},
    };
    int kept = 0;
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        const size_t before = model->Commands().size();
        EXPECT_EQ(control->SetCooling(row.setPoint), row.result);
        const std::vector<SimFx3CoolerModel::Command> commands = model->Commands();
        if (row.code < 0) {
            EXPECT_EQ(commands.size(), before);
        } else {
            kept = row.setPoint;
            ASSERT_EQ(commands.size(), before + 1);
            EXPECT_EQ(commands.back().code, SimFx3CoolerModel::TemperatureCode);
            EXPECT_EQ(commands.back().value, row.code);
        }
        EXPECT_EQ(Info()[5], kept);   // the refresh after it reports the set point kept
    }
}

TEST_F(Fx3Cooler, PowerAndWarmUpAreCommandsOfTheirOwn)
{
    Make();
    EXPECT_EQ(control->SetCoolingPower(60), 0);
    EXPECT_EQ(control->SetCoolingPower(101), 1);
    EXPECT_EQ(control->CoolerWarmUp(), 0);
    const std::vector<SimFx3CoolerModel::Command> commands = model->Commands();
    ASSERT_EQ(commands.size(), 1u);
    EXPECT_EQ(commands[0].code, SimFx3CoolerModel::LevelCode);
    EXPECT_EQ(commands[0].value, 60);
    EXPECT_EQ(model->WarmUps(), 1);
    EXPECT_FALSE(control->HasWindowHeater());
    EXPECT_TRUE(io.Balanced());
}
