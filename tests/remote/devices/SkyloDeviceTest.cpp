// One remote camera as a device: what its constructor asks the wrapper, how it keeps what the
// wrapper answered, its handle's life, and when two devices are the same camera.
#include "remote/devices/SkyloDevice.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "support/remote/FakeSkyloWrapper.h"

using VexaCore::SkyloDevice;
using VexaTest::FakeSkyloWrapper;
using Calls = std::vector<std::string>;

namespace {

constexpr auto Camera = [](auto... identity) { return FakeSkyloWrapper::Named(identity...); };

TEST(SkyloDeviceTest, TheConstructorAsksNameSerialAndIdsInThreeCallsAndKeepsTheAnswers)
{
    FakeSkyloWrapper fake;
    fake.SetCamera(2, Camera("Remote camera", "RC-2", 0x1278, 0x0105));
    SkyloDevice device(2, &fake);
    // Vendor and product id come from one call, and none of the three opens the camera.
    EXPECT_EQ(fake.Calls(), (Calls{"DeviceName(2)", "DeviceSerial(2)", "DeviceGetVIDPID(2)"}));
    EXPECT_STREQ(device.DeviceName(), "Remote camera");
    EXPECT_STREQ(device.DeviceSerial(), "RC-2");
    EXPECT_EQ(device.VID(), 0x1278);
    EXPECT_EQ(device.PID(), 0x0105);
    EXPECT_EQ(device.Index(), 2);
    EXPECT_TRUE(device.IsPresent());
    EXPECT_EQ(device.GetHandle(), nullptr);

    // Read once: the device keeps its identity when the service's answers change.
    fake.SetCamera(2, Camera("Another", "X", 1, 1));
    fake.ClearCalls();
    EXPECT_STREQ(device.DeviceName(), "Remote camera");
    EXPECT_EQ(device.VID(), 0x1278);
    EXPECT_FALSE(device.IsOpen()) << "without a handle nothing is asked";
    EXPECT_TRUE(fake.Calls().empty());
}

TEST(SkyloDeviceTest, AQueryThatFailsLeavesItsFieldEmptyOrZero)
{
    // There is no column for the product id: it is derived from vid in the check, since both ids
    // come from the same answer and stand or fall together.
    struct Row
    {
        const char* name;
        std::function<void(FakeSkyloWrapper&)> setUp;
        const char* deviceName;
        const char* deviceSerial;
        int vid;
    };
    // Lives outside the table because a row keeps its c_str() pointer, which has to stay valid
    // while the rows are checked.
    const std::string longest(99, 'n');
    const Row rows[] = {
        {"the name fails after writing a text",
         [](FakeSkyloWrapper& fake) {
             auto camera = Camera("Named", "S-1", 7, 8);
             camera.nameFails = true;
             fake.SetCamera(0, camera);
         },
         "", "S-1", 7},
        {"the serial fails after writing a text",
         [](FakeSkyloWrapper& fake) {
             auto camera = Camera("Named", "S-1", 7, 8);
             camera.serialFails = true;
             fake.SetCamera(0, camera);
         },
         "Named", "", 7},
        {"a 100-character serial is refused, a 99-character name kept whole",
         [&](FakeSkyloWrapper& fake) {
             // The two sides of the length limit in one camera: 99 characters pass whole, while
             // 100 are refused entirely rather than cut, leaving an empty serial.
             fake.SetCamera(0, Camera(longest, std::string(100, 's'), 7, 8));
         },
         longest.c_str(), "", 7},
        {"no camera at the index: the service refuses the ids with 1", [](FakeSkyloWrapper&) {}, "",
         "", 0},
        {"the service refuses the ids but writes numbers",
         [](FakeSkyloWrapper& fake) {
             // The expectation replaces the fake's own answer for the ids. Both outputs are
             // written and then 1 is returned, so the device has to go by the return value and
             // drop 0x55 and 0x66.
             fake.SetCamera(0, Camera("Named", "S-1"));
             EXPECT_CALL(fake, DeviceGetVIDPID(0, testing::_, testing::_))
                 .WillOnce([](int, int* vid, int* pid) {
                     *vid = 0x55;
                     *pid = 0x66;
                     return 1;
                 });
         },
         "Named", "S-1", 0},
        {"unconfigured",
         [](FakeSkyloWrapper& fake) {
             fake.SetCamera(0, Camera("Named", "S-1", 7, 8));
             // The camera is present, yet each query is refused, so all fields stay empty or zero.
             fake.SetInit(false);
         },
         "", "", 0},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        FakeSkyloWrapper fake;
        // Has to run before the device is built, because the constructor is where the queries are
        // made.
        row.setUp(fake);
        SkyloDevice device(0, &fake);
        EXPECT_STREQ(device.DeviceName(), row.deviceName);
        EXPECT_STREQ(device.DeviceSerial(), row.deviceSerial);
        EXPECT_EQ(device.VID(), row.vid);
        // Rows whose ids are accepted serve 7 and 8, so a vid of 7 goes with a pid of 8, and a
        // refused query leaves both at 0.
        EXPECT_EQ(device.PID(), row.vid == 0 ? 0 : 8);
    }
}

TEST(SkyloDeviceTest, OpenHoldsOneHandleUntilCloseAndIsOpenAsksTheServiceEachTime)
{
    FakeSkyloWrapper fake;
    fake.SetCamera(1, Camera("Remote", "R-1"));
    SkyloDevice device(1, &fake);
    // Drops the constructor's three queries from the record, so the list below starts at Connect.
    fake.ClearCalls();

    ASSERT_TRUE(device.Open());
    void* handle = device.GetHandle();
    EXPECT_EQ(handle, reinterpret_cast<void*>(FakeSkyloWrapper::FirstHandle));
    EXPECT_TRUE(device.Open()) << "a held handle is kept";
    EXPECT_TRUE(device.IsOpen());
    EXPECT_TRUE(device.IsOpen());
    // Two calls of Open made one Connect, while each IsOpen asked the service anew.
    EXPECT_EQ(fake.Calls(), (Calls{"Connect(1)", "IsConnected(0x1001)", "IsConnected(0x1001)"}));

    // The service forgets the connection: the device still holds its handle until Close, and
    // Close answers the service's verdict.
    fake.DropHandle(handle);
    // IsOpen reports the service's view and leaves the handle alone; a caller that needs a fresh
    // connection has to call Close before Open, as a held handle makes Open return early.
    EXPECT_FALSE(device.IsOpen());
    EXPECT_EQ(device.GetHandle(), handle);
    fake.ClearCalls();
    // The service no longer knows the handle, so the result is false, but the handle is cleared
    // all the same and the device can be opened again.
    EXPECT_FALSE(device.Close());
    EXPECT_EQ(device.GetHandle(), nullptr);
    EXPECT_TRUE(device.Close()) << "nothing to close";
    EXPECT_EQ(fake.Calls(), (Calls{"Disconnect(0x1001)"}));

    ASSERT_TRUE(device.Open());
    device.Shutdown();
    EXPECT_EQ(device.GetHandle(), nullptr);
    EXPECT_EQ(fake.NmrConnected(), 0);
    // Shutdown disconnects just as Close does. The second connection got a new handle, 0x1002, and
    // each handle was disconnected once.
    EXPECT_EQ(fake.Calls("Disconnect"), (Calls{"Disconnect(0x1001)", "Disconnect(0x1002)"}));
}

TEST(SkyloDeviceTest, AFailedConnectLeavesNoHandleAndSetIndexMovesTheNextConnect)
{
    FakeSkyloWrapper fake;
    fake.SetCamera(1, Camera("Remote", "R-1"));
    // The same camera at two indexes, so the device keeps its identity while its index moves from
    // 1 to 3.
    fake.SetCamera(3, Camera("Remote", "R-1"));
    SkyloDevice device(1, &fake);
    fake.SetConnectFails(true);
    EXPECT_FALSE(device.Open());
    EXPECT_EQ(device.GetHandle(), nullptr);
    EXPECT_FALSE(device.IsOpen());

    fake.SetConnectFails(false);
    // Changes which index the next Connect names; the queries of the constructor are not repeated,
    // as the call list below shows.
    device.SetIndex(3);
    EXPECT_EQ(device.Index(), 3);
    fake.ClearCalls();
    EXPECT_TRUE(device.Open());
    EXPECT_EQ(fake.Calls(), (Calls{"Connect(3)"}));
    // Destroying the device would not disconnect it, so the connection is ended by hand.
    device.Close();
}

TEST(SkyloDeviceTest, DestructionMakesNoWrapperCallEvenWhenOpen)
{
    FakeSkyloWrapper fake;
    fake.SetCamera(0, Camera("Remote", "R-0"));
    const int before = SkyloDevice::LiveCount();
    auto device = std::make_unique<SkyloDevice>(0, &fake);
    EXPECT_EQ(SkyloDevice::LiveCount(), before + 1);
    ASSERT_TRUE(device->Open());
    // From here on the record could hold nothing but calls made by the destructor.
    fake.ClearCalls();
    device.reset();
    // The connection is not closed by deletion, so whoever deletes an open device has to call
    // Close or Shutdown first.
    EXPECT_TRUE(fake.Calls().empty());
    EXPECT_EQ(SkyloDevice::LiveCount(), before);
}

TEST(SkyloDeviceTest, TwoDevicesAreTheSameCameraOnlyWithEqualNamesAndSerials)
{
    struct Row
    {
        const char* name;
        FakeSkyloWrapper::Camera other;
        bool same;
    };
    const Row rows[] = {
        {"equal name and serial", Camera("Cam", "S1"), true},
        {"the name differs in case", Camera("cam", "S1"), false},
        {"the serial has a trailing space", Camera("Cam", "S1 "), false},
        {"the serial differs", Camera("Cam", "S2"), false},
        {"the name is a prefix", Camera("Ca", "S1"), false},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        FakeSkyloWrapper fake;
        fake.SetCamera(0, Camera("Cam", "S1"));
        fake.SetCamera(1, row.other);
        // The two devices sit at different indexes, so the row with equal name and serial also
        // shows that the index takes no part in the comparison.
        SkyloDevice first(0, &fake);
        SkyloDevice second(1, &fake);
        EXPECT_EQ(first.IsTheSameAs(&second), row.same);
        // Asked from both sides: the shorter name "Ca" must not match "Cam" in either direction.
        EXPECT_EQ(second.IsTheSameAs(&first), row.same);
        EXPECT_TRUE(first.IsTheSameAs(&first));
        EXPECT_FALSE(first.IsTheSameAs(nullptr));
    }
}

}   // namespace
