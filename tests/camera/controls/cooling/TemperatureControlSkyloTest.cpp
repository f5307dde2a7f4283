#include "camera/controls/cooling/TemperatureControlSkylo.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "support/common/FakeCameraIO.h"
#include "support/remote/FakeSkyloDevice.h"
#include "support/remote/MockSkyloWrapper.h"
#include "support/remote/SkyloWrapperFixture.h"

using namespace VexaCore;
using namespace VexaTest;
using testing::_;
using testing::DoAll;
using testing::NiceMock;
using testing::Return;
using testing::SetArgPointee;

namespace {

void* const Handle = reinterpret_cast<void*>(0x40000007);

class Cooler : public TemperatureControlSkylo
{
public:
    using TemperatureControlSkylo::TemperatureControlSkylo;
    using TemperatureControlSkylo::ThreadPass;
    using TemperatureControlSkylo::WorkerRunning;
};

std::vector<int> Info(Cooler& cooler)
{
    int flags = 0, level = 0, minLevel = 0, maxLevel = 0, setPoint = 0;
    const int status = cooler.CoolingInfo(&flags, &level, &minLevel, &maxLevel, &setPoint);
    return {status, flags, level, minLevel, maxLevel, setPoint};
}

}   // namespace

TEST(SkyloCooler, ACameraWhoseCoolingInfoFailsHasNoCooling)
{
    NiceMock<MockSkyloWrapper> wrapper;
    FakeSkyloDevice device(Handle);
    FakeCameraIO io;
    EXPECT_CALL(wrapper, CoolingInfo(Handle, _, _, _, _, _)).WillOnce(Return(7));
    EXPECT_CALL(wrapper, SetCooling(_, _)).Times(0);
    Cooler cooler(&io, &device, &wrapper);
    EXPECT_FALSE(cooler.WorkerRunning());
    EXPECT_EQ(cooler.SetCooling(-1500), 1);
    int count = -1;
    EXPECT_EQ(cooler.SensorInfo(0, &count), 0);
    EXPECT_EQ(count, 0);
}

TEST(SkyloCooler, TheServicesValuesAreStoredUnchangedAndTheStepsPassThrough)
{
    NiceMock<MockSkyloWrapper> wrapper;
    FakeSkyloDevice device(Handle);
    FakeCameraIO io;
    EXPECT_CALL(wrapper, CoolingInfo(Handle, _, _, _, _, _))
        .WillRepeatedly(DoAll(SetArgPointee<1>(0x18), SetArgPointee<2>(5), SetArgPointee<3>(-50),
                              SetArgPointee<4>(50), SetArgPointee<5>(-1234), Return(0)));
    EXPECT_CALL(wrapper, TemperatureSensorInfo(Handle, 1, _))
        .WillRepeatedly(DoAll(SetArgPointee<2>(-987), Return(0)));
    Cooler cooler(&io, &device, &wrapper);
    cooler.StopAndJoin();
    EXPECT_EQ(Info(cooler), std::vector<int>({0, 0x18, 5, -50, 50, -1234}));
    int temperature = 0;
    EXPECT_EQ(cooler.SensorInfo(1, &temperature), 0);
    EXPECT_EQ(temperature, -987);

    EXPECT_CALL(wrapper, SetCooling(Handle, -1500)).WillOnce(Return(4));
    EXPECT_CALL(wrapper, SetCoolingPower(Handle, 20)).WillOnce(Return(0));
    EXPECT_CALL(wrapper, CoolerWarmUp(Handle)).WillOnce(Return(7));
    EXPECT_EQ(cooler.SetCooling(-1500), 4);
    EXPECT_EQ(cooler.SetCoolingPower(20), 0);
    EXPECT_EQ(cooler.SetCoolingPower(51), 1);
    EXPECT_EQ(cooler.CoolerWarmUp(), 7);

    // A refresh that fails keeps what was stored.
    EXPECT_CALL(wrapper, CoolingInfo(Handle, _, _, _, _, _)).WillOnce(Return(7));
    EXPECT_CALL(wrapper, TemperatureSensorInfo(Handle, 1, _)).WillOnce(Return(7));
    cooler.ThreadPass();
    EXPECT_EQ(Info(cooler), std::vector<int>({0, 0x18, 5, -50, 50, -1234}));
    EXPECT_EQ(cooler.SensorInfo(1, &temperature), 0);
    EXPECT_EQ(temperature, -987);
}

class SkyloCoolerLoopback : public SkyloWrapperFixture
{};

TEST_F(SkyloCoolerLoopback, TheRemoteCamerasCoolerAnswersThroughTheRealWrapper)
{
    StartService();
    Cameras().SetDevice(0, VexaSim::SimRemoteDevice{});
    SkyloWrapper& wrapper = ConnectedWrapper();
    FakeSkyloDevice device(wrapper.Connect(0));
    ASSERT_NE(device.handle, nullptr);
    FakeCameraIO io;
    {
        Cooler cooler(&io, &device, &wrapper);
        cooler.StopAndJoin();
        EXPECT_EQ(cooler.SetCooling(-700), 0);
        int temperature = 0;
        EXPECT_EQ(cooler.SensorInfo(1, &temperature), 0);
        EXPECT_EQ(temperature, -699);   // the simulated camera reads its set point + sensor
        EXPECT_EQ(Info(cooler), std::vector<int>({0, 0x10, 0, -50, 50, -700}));
        EXPECT_EQ(cooler.CoolerWarmUp(), 0);
    }
    const std::vector<int> methods = SentMethods();
    EXPECT_EQ(std::vector<int>(methods.end() - 9, methods.end()),
              std::vector<int>({1704, 1704, 1701, 1702, 1704, 1701, 1705, 1704, 1701}));
}
