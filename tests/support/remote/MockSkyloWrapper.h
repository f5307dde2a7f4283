/*
 * Lets a test decide what each remote wrapper call answers and check how it was made. The mocked
 * methods hand their calls to the actions and expectations set on the object; where none is set, a
 * call returns false, 0 or null and leaves the caller's output arguments untouched. Such a call
 * passes silently under NiceMock and fails the test under StrictMock. FakeSkyloWrapper builds on
 * this for device discovery, SkyloRelayRig for exposures.
 */
#pragma once

#include <gmock/gmock.h>

#include "remote/wrapper/ISkyloWrapper.h"

namespace VexaTest {

// A GoogleMock of every slot of the remote wrapper, for the remote device discovery, the remote
// camera and the relay exposure thread. It has a virtual destructor of its own (the interface's
// is protected and not virtual), so NiceMock and StrictMock can wrap it and tests can own it.
class MockSkyloWrapper : public VexaCore::ISkyloWrapper
{
public:
    MockSkyloWrapper() = default;
    // Destroying the mock also verifies its expectations, so whatever still calls it has to end
    // first. SkyloRelayRig sees to that by resetting its thread in its destructor, before its
    // members go.
    virtual ~MockSkyloWrapper() = default;

    // The override on these lines makes a signature changed in the interface a compile error here.
    // Their order has no effect on which interface method each one replaces.
    MOCK_METHOD(void, Shutdown, (bool), (override));
    // Match the text with StrEq; a bare literal would compare the pointers, not the characters.
    MOCK_METHOD(void, SetConnection, (const char*, int), (override));
    MOCK_METHOD(bool, IsInit, (), (override));
    MOCK_METHOD(int, APIVersion, (), (override));
    MOCK_METHOD(int, DLLVersion, (), (override));
    // FakeSkyloWrapper answers RefreshDevicesCount but not this slot, so code that asks here fails
    // a test built on that fake.
    MOCK_METHOD(int, DeviceCount, (), (override));
    MOCK_METHOD(bool, DeviceIsPresent, (int), (override));
    MOCK_METHOD(bool, DevicePresent, (int), (override));
    MOCK_METHOD(bool, DeviceInUse, (int), (override));
    // Without an action the buffer is not written, not even with a terminator. An action should
    // write a terminated text even when it answers false, as FakeSkyloWrapper does.
    MOCK_METHOD(bool, DeviceName, (int, char*), (override));
    MOCK_METHOD(bool, DeviceSerial, (int, char*), (override));
    MOCK_METHOD(bool, DeviceIsCamera, (int), (override));
    MOCK_METHOD(bool, DeviceHasFilterWheel, (int), (override));
    MOCK_METHOD(bool, DeviceHasGuidePort, (int), (override));
    // The two ids come back through the pointers and the return value is separate, so an action
    // has to set all three.
    MOCK_METHOD(int, DeviceGetVIDPID, (int, int*, int*), (override));
    // The default null is also what FakeSkyloWrapper gives for a failed connection, so a test that
    // needs a connected camera must return a handle of its own.
    MOCK_METHOD(void*, Connect, (int), (override));
    MOCK_METHOD(bool, IsConnected, (void*), (override));
    MOCK_METHOD(bool, Disconnect, (void*), (override));
    MOCK_METHOD(int, RefreshDevicesCount, (), (override));
    MOCK_METHOD(int, CameraSerial, (void*, int*, int*), (override));
    MOCK_METHOD(int, ColourProperties, (void*, CORVANCOLOURTYPE*, int*, int*, int*, int*),
                (override));
    MOCK_METHOD(int, Properties, (void*, CORVANPROPERTIES*), (override));
    MOCK_METHOD(int, CameraConnectionState, (void*, CORVANCONNECTIONSTATE*), (override));
    MOCK_METHOD(int, Bin, (void*, int, int), (override));
    MOCK_METHOD(int, GetBin, (void*, int*, int*), (override));
    MOCK_METHOD(int, GetMaxBin, (void*, int*, int*), (override));
    MOCK_METHOD(int, GetSubframe, (void*, int*, int*, int*, int*), (override));
    // Four ints in a row compile in any order, so only matchers with distinct values show that a
    // caller mixed them up.
    MOCK_METHOD(int, Subframe, (void*, int, int, int, int), (override));
    MOCK_METHOD(int, SubframePos, (void*, int, int), (override));
    MOCK_METHOD(int, SubframeSize, (void*, int, int), (override));
    MOCK_METHOD(int, SetSubSample, (void*, bool), (override));
    MOCK_METHOD(bool, ContinuousExposingModeSupported, (void*), (override));
    MOCK_METHOD(bool, GetContinuousExposingMode, (void*), (override));
    MOCK_METHOD(int, SetContinuousExposingMode, (void*, bool), (override));
    // Answers directly, so the default is a plain false. GetEightBitMode below answers through a
    // pointer instead, and its default leaves the caller's variable as it was.
    MOCK_METHOD(bool, GetDarkMode, (void*), (override));
    MOCK_METHOD(int, SetDarkMode, (void*, bool), (override));
    MOCK_METHOD(int, SetPreview, (void*, bool), (override));
    MOCK_METHOD(int, AutoAdjustBlackLevel, (void*, bool), (override));
    MOCK_METHOD(int, PrechargeMode, (void*, int), (override));
    MOCK_METHOD(int, EightBitMode, (void*, bool), (override));
    MOCK_METHOD(int, GetEightBitMode, (void*, bool*), (override));
    MOCK_METHOD(int, StartOverlappedExposure, (void*), (override));
    MOCK_METHOD(bool, OverlappedExposureValid, (void*), (override));
    MOCK_METHOD(int, SetOverlappedExposureTime, (void*, float), (override));
    MOCK_METHOD(int, TriggeredExposure, (void*, bool), (override));
    MOCK_METHOD(int, GetProcessing, (void*), (override));
    MOCK_METHOD(int, SetProcessing, (void*, int), (override));
    // The default 0 is the value RelayCameraModel gives for an accepted start, so a test of a
    // refused start has to return something else.
    MOCK_METHOD(int, StartExposure, (void*, float), (override));
    MOCK_METHOD(int, StartExposureMS, (void*, int), (override));
    MOCK_METHOD(int, AbortExposure, (void*), (override));
    MOCK_METHOD(int, StopExposure, (void*), (override));
    // The default is false for ever; a caller that polls until the image is ready needs an action
    // that turns true at some point.
    MOCK_METHOD(bool, ImageReady, (void*), (override));
    MOCK_METHOD(int, CameraState, (void*), (override));
    MOCK_METHOD(float, ExposureTimeRemaining, (void*), (override));
    MOCK_METHOD(int, DownloadPercent, (void*), (override));
    MOCK_METHOD(int, GetImageData, (void*, int*, int*, int*, int*, int*, int*), (override));
    // Shares its name with the overload at the end of the class. The number of matchers in ON_CALL
    // or EXPECT_CALL decides which is meant, and setting up one leaves the other without an
    // action.
    MOCK_METHOD(void, ImageBuffer, (void*, int*, unsigned char*), (override));
    MOCK_METHOD(float, LastExposureDuration, (void*), (override));
    MOCK_METHOD(bool, LastStartTime, (void*, char*), (override));
    MOCK_METHOD(int, LastStartTimeMilliseconds, (void*), (override));
    MOCK_METHOD(int, ClearVReg, (void*), (override));
    MOCK_METHOD(int, Amplifier, (void*, bool), (override));
    MOCK_METHOD(bool, GetAmplifierSwitched, (void*), (override));
    MOCK_METHOD(int, SetAmplifierSwitched, (void*, bool), (override));
    MOCK_METHOD(bool, HasCameraSpecificOption, (void*, unsigned short), (override));
    // The last argument is a reference, so an action sets it with SetArgReferee<4>; the pointer
    // outputs elsewhere take SetArgPointee.
    MOCK_METHOD(int, CameraSpecificOptionGetData,
                (void*, unsigned short, unsigned char*, int, int&), (override));
    MOCK_METHOD(int, CameraSpecificOptionSetData, (void*, unsigned short, unsigned char*, int),
                (override));
    MOCK_METHOD(int, SetColumnRepairColumns, (void*, int, unsigned short*), (override));
    MOCK_METHOD(int, GetColumnRepairColumns, (void*, int*, unsigned short*), (override));
    MOCK_METHOD(int, ClearColumnRepairColumns, (void*), (override));
    MOCK_METHOD(int, SetColumnRepairFixColumns, (void*, bool), (override));
    MOCK_METHOD(int, GetColumnRepairFixColumns, (void*, bool*), (override));
    MOCK_METHOD(int, GetColumnRepairCanFixColumns, (void*, bool*), (override));
    MOCK_METHOD(int, CanInteractWithEEPROM, (void*, bool*), (override));
    // The bytes are const here but writable in ReadFromEEPROM, where an action has to fill the
    // buffer itself.
    MOCK_METHOD(int, WriteToEEPROM, (void*, char*, int, int, const unsigned char*), (override));
    MOCK_METHOD(int, ReadFromEEPROM, (void*, char*, int, int, unsigned char*), (override));
    MOCK_METHOD(int, FilterWheelInfo, (void*, int*, int*, int*, int*), (override));
    MOCK_METHOD(int, FilterWheelMove, (void*, int), (override));
    MOCK_METHOD(bool, EFWIsPresent, (int), (override));
    MOCK_METHOD(int, EFWGetDeviceDetails, (int, CORVANEFWTYPE*, char*), (override));
    MOCK_METHOD(void*, EFWConnect, (int), (override));
    MOCK_METHOD(bool, EFWIsConnected, (void*), (override));
    MOCK_METHOD(int, EFWDisconnect, (void*), (override));
    MOCK_METHOD(int, EFWGetDetails, (void*, CORVANEFWTYPE*, char*), (override));
    MOCK_METHOD(int, EFWNmrPosition, (void*, int*), (override));
    MOCK_METHOD(int, EFWSetPosition, (void*, int), (override));
    // Position and flag are both outputs; an action that sets only one leaves the other at the
    // caller's value.
    MOCK_METHOD(int, EFWGetPosition, (void*, int*, bool*), (override));
    MOCK_METHOD(bool, CanUploadFirmware, (void*), (override));
    MOCK_METHOD(int, UploadFirmware, (void*, char*, char*), (override));
    MOCK_METHOD(int, GetGain, (void*, bool, int*, int*), (override));
    MOCK_METHOD(int, SetGain, (void*, bool, int, int), (override));
    MOCK_METHOD(int, GetGpioInformation, (void*, int*, int*), (override));
    MOCK_METHOD(int, SetGpioDirection, (void*, int), (override));
    MOCK_METHOD(int, SetGpioValues, (void*, int), (override));
    MOCK_METHOD(int, Guide, (void*, int), (override));
    MOCK_METHOD(int, GuidePort, (void*, int), (override));
    MOCK_METHOD(int, PulseGuide, (void*, int, int), (override));
    MOCK_METHOD(int, StopGuiding, (void*), (override));
    MOCK_METHOD(int, StopGuidingBeforeDownload, (void*, bool), (override));
    MOCK_METHOD(int, GetLensAperture, (void*, int*), (override));
    MOCK_METHOD(int, GetLensFocus, (void*, int*), (override));
    MOCK_METHOD(int, GetLensLimits, (void*, int*, int*, int*, int*), (override));
    MOCK_METHOD(int, InitializeLens, (void*), (override));
    MOCK_METHOD(int, SetLensAperture, (void*, int), (override));
    MOCK_METHOD(int, SetLensFocus, (void*, int), (override));
    // The bool carries the answer and the int is a result of its own. An unset call returns 0
    // without touching the bool, so the caller goes on with its initial value.
    MOCK_METHOD(int, CanControlShutter, (void*, bool*), (override));
    MOCK_METHOD(int, OpenShutter, (void*), (override));
    MOCK_METHOD(int, CloseShutter, (void*), (override));
    MOCK_METHOD(int, CanSetShutterSpeed, (void*, bool*), (override));
    MOCK_METHOD(int, GetShutterSpeed, (void*, int*), (override));
    MOCK_METHOD(int, SetShutterSpeed, (void*, int), (override));
    MOCK_METHOD(int, TemperatureSensorInfo, (void*, int, int*), (override));
    MOCK_METHOD(int, SetCooling, (void*, int), (override));
    MOCK_METHOD(int, SetCoolingPower, (void*, int), (override));
    // Five int outputs stand side by side; give each a different value in a test so that a swapped
    // pair shows.
    MOCK_METHOD(int, CoolingInfo, (void*, int*, int*, int*, int*, int*), (override));
    MOCK_METHOD(int, CoolerWarmUp, (void*), (override));
    MOCK_METHOD(int, GetWindowHeaterPower, (void*, int*), (override));
    MOCK_METHOD(int, SetWindowHeaterPower, (void*, int), (override));
    // The overload SkyloRelayRig sets up. The capacity lets an action refuse a buffer that is too
    // small, as CopyImage does by reporting 0 bytes. The count is both read and written there: the
    // rig checks that it arrives as 0.
    MOCK_METHOD(void, ImageBuffer, (void*, int*, unsigned char*, int), (override));
};

}   // namespace VexaTest
