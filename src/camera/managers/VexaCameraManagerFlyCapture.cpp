#include "camera/managers/VexaCameraManagerFlyCapture.h"

#include "camera/other/VexaCameraOstra.h"
#include "device/flycapture/IFlyCaptureDevice.h"

namespace VexaCore {

VexaCameraManagerFlyCapture::VexaCameraManagerFlyCapture(ICorvanHandleGenerator* generator)
    : VexaCameraManagerBase(generator)
{}

VexaCameraManagerFlyCapture::~VexaCameraManagerFlyCapture()
{
    // The worker calls CreateCamera of this class: it must be gone before this part is.
    ShutdownAndJoin();
}

bool VexaCameraManagerFlyCapture::AddDevice(IFlyCaptureDevice* device)
{
    return AddCamera(device) != nullptr;
}

bool VexaCameraManagerFlyCapture::IsSameDevice(IVexaCameraEditor* camera, void* device)
{
    // Every camera of this manager, placeholders included, holds an IFlyCaptureDevice*.
    auto* own = static_cast<IFlyCaptureDevice*>(camera->Device());
    auto* other = static_cast<IFlyCaptureDevice*>(device);
    return own != nullptr && other != nullptr && own->SerialNumber() == other->SerialNumber();
}

IVexaCameraEditor* VexaCameraManagerFlyCapture::CreateCamera(void* handle, void* device)
{
    auto* flyCapture = static_cast<IFlyCaptureDevice*>(device);
    // A camera that fails its start-up closes the device as it goes (its shut-down closes it),
    // which would doom every later try: the next try opens the device again. A device that
    // cannot be opened fails the try as before.
    if (!flyCapture->IsOpen())
        (void)flyCapture->Open();
    return new VexaCameraOstra(handle, flyCapture);
}

}   // namespace VexaCore
