/*
 * Checks that FakeUSB1Wrapper answers plain defaults while unloaded, serves the cameras given to
 * it once Init has run, and falls back to defaults after Shutdown. Between those points the test
 * opens a camera by index, uses the returned handle for the other calls, and steers their results
 * through the script. The journal sees the same calls, so it shows both how many were made and
 * which arguments they carried.
 */
#include "support/legacy/FakeUSB1Wrapper.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "support/common/CallJournal.h"

using namespace VexaTest;

TEST(FakeUSB1Wrapper, AnswersDefaultsUntilLoadedThenItsCamerasAndItsScript)
{
    CallJournal journal;
    FakeUSB1Wrapper wrapper(&journal);
    wrapper.SetCamera(2, {true, "ST-402", "S402", false});
    // The 300-character name is there to be cut: DeviceName later has to return
    // CORVAN_TEXT_BUFFER_SIZE - 1 characters, which leaves room for the terminator.
    wrapper.SetCamera(5, {true, std::string(300, 'N'), "S5", true});

    // Unloaded: the defaults, outputs untouched, every call journaled.
    char text[CORVAN_TEXT_BUFFER_SIZE] = "untouched";
    int flags = -1;
    int serial = -1;
    EXPECT_FALSE(wrapper.DeviceIsCamera(2));
    EXPECT_FALSE(wrapper.DeviceName(2, text));
    EXPECT_STREQ(text, "untouched");
    EXPECT_EQ(wrapper.Connect(2), nullptr);
    EXPECT_EQ(wrapper.CameraSerial(wrapper.HandleOf(2), &flags, &serial), 0);
    EXPECT_EQ(flags, -1);
    EXPECT_EQ(wrapper.LastStartTime(wrapper.HandleOf(2)), nullptr);
    EXPECT_EQ(wrapper.ExposureTimeRemaining(wrapper.HandleOf(2)), 0.0f);
    // Six wrapper calls were made above; the HandleOf calls that supply their arguments, and
    // SetCamera, leave no entry.
    EXPECT_EQ(journal.Size(), 6u);

    wrapper.Init();
    EXPECT_TRUE(wrapper.Loaded());
    EXPECT_TRUE(wrapper.DeviceIsCamera(2));
    EXPECT_FALSE(wrapper.DeviceIsCamera(3));
    EXPECT_FALSE(wrapper.DeviceIsCamera(16));
    EXPECT_TRUE(wrapper.DeviceSerial(2, text));
    EXPECT_STREQ(text, "S402");
    EXPECT_TRUE(wrapper.DeviceName(5, text));
    EXPECT_EQ(std::strlen(text), static_cast<size_t>(CORVAN_TEXT_BUFFER_SIZE - 1));

    // Stable handles per index; a camera may refuse; connection state per handle.
    void* handle = wrapper.Connect(2);
    ASSERT_NE(handle, nullptr);
    EXPECT_EQ(wrapper.Connect(2), handle);
    EXPECT_EQ(handle, wrapper.HandleOf(2));
    // Camera 5 exists but was set up with true as its last value, which makes it refuse; index 3
    // was never set. Both give null.
    EXPECT_EQ(wrapper.Connect(5), nullptr);
    EXPECT_EQ(wrapper.Connect(3), nullptr);
    EXPECT_TRUE(wrapper.IsConnected(handle));
    EXPECT_FALSE(wrapper.IsConnected(wrapper.HandleOf(5)));
    EXPECT_FALSE(wrapper.IsConnected(&flags));

    // Scripted results and outputs; zeros when not given.
    wrapper.Script().Push("CameraSerial", FakeAnswer::Values({0x40, 12345}));
    EXPECT_EQ(wrapper.CameraSerial(handle, &flags, &serial), 0);
    EXPECT_EQ(flags, 0x40);
    EXPECT_EQ(serial, 12345);
    // The pushed answer served one call only, so this one writes zeros over the 12345 left in
    // serial.
    EXPECT_EQ(wrapper.CameraSerial(handle, &flags, &serial), 0);
    EXPECT_EQ(serial, 0);
    CORVANCOLOURTYPE colour = CORVAN_COLOUR_MONO;
    int nx = 0, ny = 0, px = 0, py = 0;
    // The five values fill the outputs in parameter order, colour first and py last, while the 7
    // becomes the return value.
    wrapper.Script().Push("ColourProperties",
                          FakeAnswer::Values({CORVAN_COLOUR_BAYER, 1, 2, 3, 4}, 7));
    EXPECT_EQ(wrapper.ColourProperties(handle, &colour, &nx, &ny, &px, &py), 7);
    EXPECT_EQ(colour, CORVAN_COLOUR_BAYER);
    EXPECT_EQ(py, 4);

    CORVANPROPERTIES properties = {};
    properties.Width = 1600;
    std::strcpy(properties.Description, "Fake");
    wrapper.PushProperties(properties);
    CORVANPROPERTIES read = {};
    EXPECT_EQ(wrapper.Properties(handle, &read), 0);
    EXPECT_EQ(read.Width, 1600);
    EXPECT_STREQ(read.Description, "Fake");

    wrapper.Script().Push("LastStartTime", FakeAnswer::Reply({'1', '2', ':', '0', '0'}));
    EXPECT_STREQ(wrapper.LastStartTime(handle), "12:00");
    wrapper.Script().SetDefault("ExposureTimeRemaining", FakeAnswer::Real(1.5));
    EXPECT_EQ(wrapper.ExposureTimeRemaining(handle), 1.5f);
    std::vector<unsigned short> pixels(16, 0x1234);
    wrapper.SetImageBuffer(pixels.data());
    EXPECT_EQ(wrapper.ImageBuffer(handle), pixels.data());

    // Inputs are journaled with the handle as its index, floats in thousandths.
    EXPECT_EQ(wrapper.StartExposure(handle, 2.5f), 0);
    // The handle is written as its index, 2, and 2.5 seconds as 2.5 * 1000 = 2500, so the journal
    // holds integers only.
    EXPECT_EQ(journal.Entries("USB1.StartExposure").back().ints, (std::vector<int64_t>{2, 2500}));
    EXPECT_EQ(wrapper.PulseGuide(handle, 1, 200), 0);
    EXPECT_EQ(journal.Entries("USB1.PulseGuide").back().ints, (std::vector<int64_t>{2, 1, 200}));

    // Failure injection and a hook.
    wrapper.Script().FailNext("StopExposure");
    // An injected failure lasts for one call and takes the form of the return type: non-zero here,
    // false for Ping below.
    EXPECT_NE(wrapper.StopExposure(handle), 0);
    EXPECT_EQ(wrapper.StopExposure(handle), 0);
    wrapper.Script().FailNext("Ping");
    EXPECT_FALSE(wrapper.Ping(handle));
    EXPECT_TRUE(wrapper.Ping(handle));
    wrapper.Script().OnCall("CameraState", [](FakeCall& call) { call.answer.result = 2; });
    EXPECT_EQ(wrapper.CameraState(handle), 2);

    EXPECT_TRUE(wrapper.Disconnect(handle));
    EXPECT_FALSE(wrapper.IsConnected(handle));
    EXPECT_FALSE(wrapper.Disconnect(handle));
    wrapper.Shutdown();
    EXPECT_FALSE(wrapper.Loaded());
    EXPECT_EQ(wrapper.Bin(handle, 2, 2), 0);
    // The buffer set earlier was not removed; being unloaded is enough to bring back the null
    // answer.
    EXPECT_EQ(wrapper.ImageBuffer(handle), nullptr);
}
