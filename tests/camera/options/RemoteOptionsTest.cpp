/*
 * Checks how the options class turns calls into requests that carry the device's handle, and how
 * the service's answers come back. The first three tests connect a wrapper to a simulated service
 * and keep the handle in a fake device, so request bytes can be read back and replies scripted.
 * The last test puts a strict mock in the wrapper's place and compares the arguments themselves
 * instead of bytes.
 */
#include "camera/options/CameraSpecificOptionsSkylo.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "support/common/HexText.h"
#include "support/remote/FakeSkyloDevice.h"
#include "support/remote/MockSkyloWrapper.h"
#include "support/remote/SkyloWrapperFixture.h"

using namespace VexaCore;
using namespace VexaTest;
using testing::_;
using testing::DoAll;
using testing::Return;
using testing::SetArgReferee;

class RemoteOptions : public SkyloWrapperFixture
{
protected:
    void SetUp() override
    {
        SkyloWrapperFixture::SetUp();
        StartService();
        Cameras().SetDevice(0, VexaSim::SimRemoteDevice{});
        wrapper = &ConnectedWrapper();
        device.handle = wrapper->Connect(0);
        ASSERT_NE(device.handle, nullptr);
    }

    // The payload of the last request of a method.
    std::string LastPayload(int method)
    {
        std::string payload = "(none)";
        // A later match overwrites an earlier one, so the last request wins; with no match the
        // text stays (none) and a comparison fails readably.
        for (const VexaSim::SimRemoteRequest& request : Sent())
            if (request.methodId == method)
                payload = SpacedHex(request.payload);
        return payload;
    }

    SkyloWrapper* wrapper = nullptr;
    FakeSkyloDevice device;
};

TEST_F(RemoteOptions, EveryRequestCarriesTheDevicesHandleAndTheCallersArguments)
{
    CameraSpecificOptionsSkylo options(&device, wrapper);
    // Numbers travel low byte first, so 0x40000000 is sent as 00 00 00 40.
    const std::string h = "00 00 00 40";   // the first camera's handle
    ASSERT_EQ(Cameras().HandleOf(0), 0x40000000u);

    options.HasCameraSpecificOption(0x1234);
    EXPECT_EQ(LastPayload(701), h + " 34 12 00 00 00 00");

    uint8_t buffer[8] = {};
    int outLength = -1;
    options.GetData(92, buffer, 8, outLength);
    // Handle, option 92 as 5C 00, then the length 8 in four bytes; the buffer's own contents are
    // not sent.
    EXPECT_EQ(LastPayload(702), h + " 5C 00 08 00 00 00");

    const uint8_t block[2] = {0x0A, 0x00};
    options.SetData(5, block, 2);
    EXPECT_EQ(LastPayload(703), h + " 05 00 02 00 00 00 0A 00");
}

TEST_F(RemoteOptions, TheServicesAnswerComesBackAsItIs)
{
    struct Row
    {
        const char* name;
        std::vector<uint8_t> reply;
        int result;
        int outLength;
        std::string buffer;
    };
    // A reply is a four-byte result, then a four-byte length and the data; a refusal stops after
    // the result, and the length is then expected as 0.
    const Row rows[] = {
        {"two bytes", {0, 0, 0, 0, 2, 0, 0, 0, 0xC1, 0xC2}, 0, 2, "C1 C2 EE EE"},
        {"a refusal", {3, 0, 0, 0}, 3, 0, "EE EE EE EE"},
    };
    CameraSpecificOptionsSkylo options(&device, wrapper);
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        Service().SetHandler(702, [&row](const VexaSim::SimRemoteCall&) {
            return std::optional<std::vector<uint8_t>>(row.reply);
        });
        // The 0xEE fill shows which bytes were written: two bytes of data leave EE from the third
        // on.
        std::vector<uint8_t> buffer(8, 0xEE);
        int outLength = -1;
        EXPECT_EQ(options.GetData(92, buffer.data(), 8, outLength), row.result);
        EXPECT_EQ(outLength, row.outLength);
        EXPECT_EQ(SpacedHex(std::vector<uint8_t>(buffer.begin(), buffer.begin() + 4)), row.buffer);
    }

    bool value = true;
    EXPECT_FALSE(options.GetOptionValue(13, value));
    EXPECT_TRUE(value) << "the value is left alone";
}

TEST_F(RemoteOptions, WithoutTheServiceEveryReadAnswersSevenAndNothing)
{
    SkyloWrapper& unconfigured = NewWrapper();
    // The device keeps the handle from the fixture's connection, so the 7 comes from the wrapper's
    // missing service alone.
    CameraSpecificOptionsSkylo options(&device, &unconfigured);
    uint8_t buffer[8] = {};
    int outLength = -1;
    const uint8_t block[2] = {1, 0};

    EXPECT_EQ(options.GetData(92, buffer, 8, outLength), 7);
    EXPECT_EQ(outLength, 0);
    EXPECT_EQ(options.SetData(5, block, 2), 7);
    EXPECT_FALSE(options.HasCameraSpecificOption(92));
}

TEST(RemoteOptionsArguments, TheCallersBufferLengthAndOutLengthReachTheWrapper)
{
    testing::StrictMock<MockSkyloWrapper> wrapper;
    int marker = 0;
    FakeSkyloDevice device(&marker);
    CameraSpecificOptionsSkylo options(&device, &wrapper);
    uint8_t buffer[16] = {};
    int outLength = -1;

    EXPECT_CALL(wrapper, HasCameraSpecificOption(&marker, 0x5C)).WillOnce(Return(true));
    // The index counts from 0, so 4 is the out length, matched by the wildcard because it is an
    // output.
    EXPECT_CALL(wrapper, CameraSpecificOptionGetData(&marker, 0x5C, buffer, 16, _))
        .WillOnce(DoAll(SetArgReferee<4>(3), Return(0)));
    EXPECT_CALL(wrapper, CameraSpecificOptionSetData(&marker, 0x05, buffer, 4))
        .WillOnce(Return(11));

    EXPECT_TRUE(options.HasCameraSpecificOption(0x5C));
    EXPECT_EQ(options.GetData(0x5C, buffer, 16, outLength), 0);
    EXPECT_EQ(outLength, 3);
    EXPECT_EQ(options.SetData(0x05, buffer, 4), 11);
}
