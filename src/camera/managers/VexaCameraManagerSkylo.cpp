#include "camera/managers/VexaCameraManagerSkylo.h"

#include "camera/other/VexaCameraSkylo.h"
#include "remote/devices/ISkyloDevice.h"

namespace VexaCore {

VexaCameraManagerSkylo::VexaCameraManagerSkylo(ICorvanHandleGenerator* generator,
                                               ISkyloWrapper* wrapper)
    : VexaCameraManagerBase(generator), wrapper_(wrapper)
{}

VexaCameraManagerSkylo::~VexaCameraManagerSkylo()
{
    // The worker calls CreateCamera of this class: it must be gone before this part is.
    ShutdownAndJoin();
}

void* VexaCameraManagerSkylo::QuickConnectCamera(ISkyloDevice* device)
{
    // The placeholder takes the handle the camera will have: the service's handle of the
    // device, so that the handle answered here keeps naming the camera once it is built.
    return BaseQuickConnectCamera(device, device->GetHandle());
}

bool VexaCameraManagerSkylo::AddDevice(ISkyloDevice* device)
{
    return AddCamera(device) != nullptr;
}

bool VexaCameraManagerSkylo::IsSameDevice(IVexaCameraEditor* camera, void* device)
{
    // Every camera of this manager, placeholders included, holds an ISkyloDevice*.
    auto* own = static_cast<ISkyloDevice*>(camera->Device());
    return own != nullptr && own->IsTheSameAs(static_cast<ISkyloDevice*>(device));
}

IVexaCameraEditor* VexaCameraManagerSkylo::CreateCamera(void* /*handle*/, void* device)
{
    // The camera's handle is the service's handle of its device, not the generator's.
    return new VexaCameraSkylo(static_cast<ISkyloDevice*>(device), wrapper_);
}

}   // namespace VexaCore
