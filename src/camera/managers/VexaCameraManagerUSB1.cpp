#include "camera/managers/VexaCameraManagerUSB1.h"

#include "camera/other/VexaCameraUSB1.h"
#include "device/legacy/IUSB1Device.h"

namespace VexaCore {

VexaCameraManagerUSB1::VexaCameraManagerUSB1(ICorvanHandleGenerator* generator,
                                             IUSB1Wrapper* wrapper)
    : VexaCameraManagerBase(generator), wrapper_(wrapper)
{}

VexaCameraManagerUSB1::~VexaCameraManagerUSB1()
{
    // The worker calls CreateCamera of this class: it must be gone before this part is.
    ShutdownAndJoin();
}

void* VexaCameraManagerUSB1::QuickConnectCamera(IUSB1Device* device)
{
    // The placeholder takes the handle the camera will have: the library's handle of the
    // device, so that the handle answered here keeps naming the camera once it is built.
    return BaseQuickConnectCamera(device, device->GetHandle());
}

bool VexaCameraManagerUSB1::AddDevice(IUSB1Device* device)
{
    return AddCamera(device) != nullptr;
}

bool VexaCameraManagerUSB1::IsSameDevice(IVexaCameraEditor* camera, void* device)
{
    // Every camera of this manager, placeholders included, holds an IUSB1Device*.
    auto* own = static_cast<IUSB1Device*>(camera->Device());
    return own != nullptr && own->IsTheSameAs(static_cast<IUSB1Device*>(device));
}

IVexaCameraEditor* VexaCameraManagerUSB1::CreateCamera(void* /*handle*/, void* device)
{
    // The camera's handle is the library's handle of its device, not the generator's.
    return new VexaCameraUSB1(static_cast<IUSB1Device*>(device), wrapper_);
}

}   // namespace VexaCore
