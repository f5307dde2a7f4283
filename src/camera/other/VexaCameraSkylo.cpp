/*
 * Turns a remote camera's description into a working set of parts. The constructor reads serial,
 * properties, colour and settings through the wrapper, then uses the property flags to choose
 * between real and empty GPIO and guiding controls. The exposure thread is installed last, just
 * before the camera is marked initialised, and starts and stops go to it through the base class.
 */
#include "camera/other/VexaCameraSkylo.h"

#include "camera/control/VexaCameraControlSkylo.h"
#include "camera/controls/blacklevel/BlackLevelControlStandard.h"
#include "camera/controls/cooling/TemperatureControlSkylo.h"
#include "camera/controls/gpio/GPIOControlEmpty.h"
#include "camera/controls/gpio/GPIOControlSkylo.h"
#include "camera/controls/guiding/GuidingControlEmpty.h"
#include "camera/controls/guiding/GuidingControlSkylo.h"
#include "camera/controls/preview/PreviewControl.h"
#include "camera/options/CameraSpecificOptionsSkylo.h"
#include "camera/other/WrapperCameraSetup.h"
#include "device/VexaCameraType.h"
#include "exposure/fixups/PostProcessor.h"
#include "exposure/threads/ExposureThreadSkylo.h"
#include "remote/devices/ISkyloDevice.h"
#include "remote/wrapper/ISkyloWrapper.h"

namespace VexaCore {

VexaCameraSkylo::VexaCameraSkylo(ISkyloDevice* device, ISkyloWrapper* wrapper)
    : VexaCameraBase(device->GetHandle(), nullptr), device_(device), wrapper_(wrapper)
{
    void* handle = GetHandle();
    // Read before the properties, so a camera that fails the next step still has its serial number
    // in the details.
    WrapperCameraSetup::ReadSerial(wrapper_, handle, Details());
    int flags = 0;
    if (!WrapperCameraSetup::ReadProperties(wrapper_, handle, Details(), &flags))
        return;
    WrapperCameraSetup::ReadColour(wrapper_, handle, Details());
    // Must follow ReadProperties: the sub-frame is set from the width and height stored there.
    WrapperCameraSetup::ReadSettings(wrapper_, handle, Details(), Settings());

    InstallBlackLevelControl(new BlackLevelControlStandard());
    InstallCameraControl(new VexaCameraControlSkylo(handle, wrapper_));
    InstallCameraSpecificOptions(new CameraSpecificOptionsSkylo(device_, wrapper_));
    // Flags of 0x60 give both real controls; 0x44 gives real GPIO but an empty guiding control,
    // since bit 0x20 is clear.
    if ((flags & CORVAN_PROPERTY_GPIO) != 0)
        InstallGPIOControl(new GPIOControlSkylo(handle, wrapper_));
    else
        InstallGPIOControl(new GPIOControlEmpty());
    if ((flags & CORVAN_PROPERTY_GUIDE_PORT) != 0)
        InstallGuidingControl(new GuidingControlSkylo(CameraIO(), handle, wrapper_));
    else
        InstallGuidingControl(new GuidingControlEmpty());
    InstallPostProcessor(new PostProcessor(VexaCameraType::CameraTypeWrapper, &Details()));
    InstallPreviewControl(new PreviewControl());
    InstallTemperatureControl(new TemperatureControlSkylo(CameraIO(), device_, wrapper_));
    thread_ = new ExposureThreadSkylo(handle, wrapper_, false);
    InstallExposureThread(thread_);
    SetIsInit(true);
}

VexaCameraSkylo::~VexaCameraSkylo()
{
    // Runs while this object is still whole, before its members and the base go.
    Teardown();
}

bool VexaCameraSkylo::StartExposure(float seconds)
{
    return StartOnExposureThread(seconds, false);
}

bool VexaCameraSkylo::StopExposure()
{
    return StopOnExposureThread();
}

}   // namespace VexaCore
