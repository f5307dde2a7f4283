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
    return new VexaCameraOstra(handle, static_cast<IFlyCaptureDevice*>(device));
}

}   // namespace VexaCore
