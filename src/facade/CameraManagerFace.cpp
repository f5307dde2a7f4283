#include "facade/CameraManagerFace.h"

#include "camera/IVexaCamera.h"
#include "camera/managers/VexaCameraManager.h"
#include "camera/managers/VexaCameraManagerFlyCapture.h"
#include "camera/managers/VexaCameraManagerSkylo.h"
#include "camera/managers/VexaCameraManagerUSB1.h"
#include "device/legacy/IUSB1Device.h"
#include "remote/devices/ISkyloDevice.h"

namespace VexaCore {

CameraManagerFace::CameraManagerFace(VexaCameraManager* libusb,
                                     VexaCameraManagerFlyCapture* flyCapture,
                                     VexaCameraManagerUSB1* usb1, VexaCameraManagerSkylo* skylo,
                                     ICorvanHandleGenerator* generator)
    : libusb_(libusb), flyCapture_(flyCapture), usb1_(usb1), skylo_(skylo), generator_(generator)
{}

// --- Counts ---

int CameraManagerFace::NmrCamera()
{
    return libusb_->NmrCamera() + flyCapture_->NmrCamera() + usb1_->NmrCamera() +
        skylo_->NmrCamera();
}

int CameraManagerFace::NmrSuspendedCamera()
{
    return libusb_->NmrSuspendedCamera() + flyCapture_->NmrSuspendedCamera() +
        usb1_->NmrSuspendedCamera() + skylo_->NmrSuspendedCamera();
}

// --- Per-camera calls ---
//
// A mapped host handle names a legacy or remote camera and goes to that manager alone, with the
// foreign handle; an unmapped one is a generator handle of a libusb or FlyCapture camera (or
// nothing). Asking the legacy or remote managers with an unmapped handle could find a foreign
// camera whose device handle happens to equal it.

IVexaCamera* CameraManagerFace::LockCamera(void* hostHandle)
{
    Foreign foreign;
    if (Lookup(hostHandle, &foreign)) {
        VexaCameraManagerBase* manager = ForeignManager(foreign.first);
        IVexaCamera* camera = manager->LockCamera(foreign.second);
        // Between the lookup and the lock the camera may have been unplugged and another one
        // made with the same foreign handle, under a new host handle. Held, the camera can no
        // longer go, so a mapping still in place now means it is the host handle's camera.
        if (camera != nullptr && !Maps(hostHandle, foreign)) {
            manager->ReleaseCamera(camera);
            return nullptr;
        }
        return camera;
    }
    if (IVexaCamera* camera = libusb_->LockCamera(hostHandle))
        return camera;
    return flyCapture_->LockCamera(hostHandle);
}

bool CameraManagerFace::ReleaseCamera(IVexaCamera* camera)
{
    if (camera == nullptr)
        return false;
    switch (camera->GetDeviceType()) {
        case USBDeviceTypeFlyCapture:
            return flyCapture_->ReleaseCamera(camera);
        case USBDeviceTypeUSB1:
            return usb1_->ReleaseCamera(camera);
        case USBDeviceTypeSkylo:
            return skylo_->ReleaseCamera(camera);
        default:
            return libusb_->ReleaseCamera(camera);
    }
}

bool CameraManagerFace::CameraConnected(void* hostHandle)
{
    Foreign foreign;
    if (Lookup(hostHandle, &foreign))
        return ForeignManager(foreign.first)->CameraConnected(foreign.second);
    return libusb_->CameraConnected(hostHandle) || flyCapture_->CameraConnected(hostHandle);
}

bool CameraManagerFace::RemoveCamera(void* hostHandle)
{
    Foreign foreign;
    if (Lookup(hostHandle, &foreign))
        return ForeignManager(foreign.first)->RemoveCamera(foreign.second);
    return libusb_->RemoveCamera(hostHandle) || flyCapture_->RemoveCamera(hostHandle);
}

// --- Host handles ---

void* CameraManagerFace::HostHandle(VexaUSBDeviceType type, void* handle)
{
    if (handle == nullptr || (type != USBDeviceTypeUSB1 && type != USBDeviceTypeSkylo))
        return handle;
    // The generator is taken under the map's lock, so two threads seeing a pair for the first
    // time at once agree on one host handle; the generator is a counter and calls nothing.
    std::lock_guard<std::mutex> hold(mapLock_);
    const Foreign foreign{type, handle};
    auto found = hostByForeign_.find(foreign);
    if (found != hostByForeign_.end())
        return found->second;
    void* host = generator_->GetNext();
    hostByForeign_.emplace(foreign, host);
    foreignByHost_.emplace(host, foreign);
    return host;
}

// The manager's removal runs first: until it returns, a caller may still reach the camera by its
// host handle (and the removal waits for that caller's lock); afterwards the handle names
// nothing, and a camera that comes back with the same foreign handle gets a new host handle.

//
// The foreign handle is read before the removal: the camera was made with the handle of the open
// device, and the removal may close the device, which clears its handle.

bool CameraManagerFace::RemoveDevice(IUSB1Device* device)
{
    void* foreignHandle = device->GetHandle();
    const bool removed = usb1_->RemoveDevice(device);
    Forget(USBDeviceTypeUSB1, foreignHandle);
    return removed;
}

bool CameraManagerFace::RemoveDevice(ISkyloDevice* device)
{
    void* foreignHandle = device->GetHandle();
    const bool removed = skylo_->RemoveDevice(device);
    Forget(USBDeviceTypeSkylo, foreignHandle);
    return removed;
}

// --- The map ---

bool CameraManagerFace::Lookup(void* hostHandle, Foreign* foreign)
{
    if (hostHandle == nullptr)
        return false;
    std::lock_guard<std::mutex> hold(mapLock_);
    auto found = foreignByHost_.find(hostHandle);
    if (found == foreignByHost_.end())
        return false;
    *foreign = found->second;
    return true;
}

bool CameraManagerFace::Maps(void* hostHandle, const Foreign& foreign)
{
    Foreign now;
    return Lookup(hostHandle, &now) && now == foreign;
}

void CameraManagerFace::Forget(VexaUSBDeviceType type, void* foreignHandle)
{
    std::lock_guard<std::mutex> hold(mapLock_);
    auto found = hostByForeign_.find(Foreign{type, foreignHandle});
    if (found == hostByForeign_.end())
        return;
    foreignByHost_.erase(found->second);
    hostByForeign_.erase(found);
}

VexaCameraManagerBase* CameraManagerFace::ForeignManager(VexaUSBDeviceType type)
{
    if (type == USBDeviceTypeUSB1)
        return usb1_;
    return skylo_;
}

}   // namespace VexaCore
