/*
 * Drives a camera of the legacy library, with the relay thread created in the initialiser list,
 * ahead of the description calls. The constructor then reads the description, installs the parts
 * the flags call for and passes the thread to the base. Starting an exposure calls the thread
 * directly with the camera's settings, while stopping goes through the base helper.
 */
#include "camera/other/VexaCameraUSB1.h"

#include "camera/control/VexaCameraControlUSB1.h"
#include "camera/controls/blacklevel/BlackLevelControlStandard.h"
#include "camera/controls/gpio/GPIOControlEmpty.h"
#include "camera/controls/gpio/GPIOControlUSB1.h"
#include "camera/controls/guiding/GuidingControlEmpty.h"
#include "camera/controls/guiding/GuidingControlUSB1.h"
#include "camera/controls/preview/PreviewControl.h"
#include "camera/other/WrapperCameraSetup.h"
#include "device/VexaCameraType.h"
#include "device/legacy/IUSB1Device.h"
#include "device/legacy/IUSB1Wrapper.h"
#include "exposure/fixups/PostProcessor.h"
#include "exposure/threads/ExposureThreadUSB1.h"

namespace VexaCore {

VexaCameraUSB1::VexaCameraUSB1(IUSB1Device* device, IUSB1Wrapper* wrapper)
    : VexaCameraBase(device->GetHandle(), nullptr),
      device_(device),
      wrapper_(wrapper),
      early_(std::make_unique<ExposureThreadUSB1>(device->GetHandle(), wrapper, false))
{
    void* handle = GetHandle();
    WrapperCameraSetup::ReadSerial(wrapper_, handle, Details());
    int flags = 0;
    // Returning here leaves the thread in early_ and thread_ null, so StartExposure answers false.
    if (!WrapperCameraSetup::ReadProperties(wrapper_, handle, Details(), &flags))
        return;
    WrapperCameraSetup::ReadColour(wrapper_, handle, Details());
    WrapperCameraSetup::ReadSettings(wrapper_, handle, Details(), Settings());

    InstallBlackLevelControl(new BlackLevelControlStandard());
    InstallCameraControl(new VexaCameraControlUSB1(handle, wrapper_));
    if ((flags & CORVAN_PROPERTY_GPIO) != 0)
        InstallGPIOControl(new GPIOControlUSB1(handle, wrapper_));
    else
        InstallGPIOControl(new GPIOControlEmpty());
    if ((flags & CORVAN_PROPERTY_GUIDE_PORT) != 0)
        InstallGuidingControl(new GuidingControlUSB1(CameraIO(), handle, wrapper_));
    else
        InstallGuidingControl(new GuidingControlEmpty());
    InstallPostProcessor(new PostProcessor(VexaCameraType::CameraTypeWrapper, &Details()));
    InstallPreviewControl(new PreviewControl());
    // release() empties early_ without deleting the thread, so it has one owner again once
    // installed and is not deleted twice.
    thread_ = early_.release();
    InstallExposureThread(thread_);
    SetIsInit(true);
}

VexaCameraUSB1::~VexaCameraUSB1()
{
    // early_ is destroyed only after this body, so a thread that was not installed outlives
    // Teardown.
    Teardown();
}

bool VexaCameraUSB1::StartExposure(float seconds)
{
    // thread_ is only a borrowed copy of the pointer, so the base must also still hold a thread
    // before it is used.
    return thread_ != nullptr && ExposureThread() != nullptr &&
        thread_->StartExposure(&Settings(), seconds);
}

bool VexaCameraUSB1::StopExposure()
{
    return StopOnExposureThread();
}

}   // namespace VexaCore
