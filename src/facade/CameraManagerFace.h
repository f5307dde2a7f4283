#pragma once

#include <map>
#include <mutex>
#include <utility>

#include "VexaExport.h"
#include "camera/managers/ICorvanHandleGenerator.h"
#include "camera/managers/IVexaCameraManager.h"
#include "device/usb/VexaUSBDeviceType.h"

namespace VexaCore {

class ISkyloDevice;
class IUSB1Device;
class VexaCameraManager;
class VexaCameraManagerBase;
class VexaCameraManagerFlyCapture;
class VexaCameraManagerSkylo;
class VexaCameraManagerUSB1;

// The registry's camera-manager face: one IVexaCameraManager over the libusb, FlyCapture,
// legacy and remote camera managers, which every per-camera facade call goes through.
//
// Host handles. Libusb and FlyCapture cameras carry generator handles; a legacy or remote
// camera carries its device's handle (the library's, the service's), which can equal a
// generator handle. So hosts never see a foreign handle: HostHandle maps (type, foreign
// handle) to a host handle from the generator, the same one for as long as the device lives,
// and every call taking a handle routes a mapped one to its own manager with the foreign
// handle, an unmapped one to the libusb and FlyCapture managers only.
//
// Borrows the four managers and the generator, which outlive it. The mapping sits behind a
// mutex of its own, held only for a lookup, never while a manager runs; the face takes no
// other lock (each manager has its own). Because the lookup and the manager's call are apart,
// LockCamera checks, once it holds a foreign camera, that the host handle still maps to it: a
// camera unplugged in between and replaced by one with the same foreign handle is let go, not
// handed to the old handle's caller. A caller holding a camera lock calls nothing here that
// asks a manager (ReleaseCamera and HostHandle do not): the manager lock comes before the
// camera lock.
class VEXA_API CameraManagerFace final : public IVexaCameraManager
{
public:
    CameraManagerFace(VexaCameraManager* libusb, VexaCameraManagerFlyCapture* flyCapture,
                      VexaCameraManagerUSB1* usb1, VexaCameraManagerSkylo* skylo,
                      ICorvanHandleGenerator* generator);
    ~CameraManagerFace() = default;
    CameraManagerFace(const CameraManagerFace&) = delete;
    CameraManagerFace& operator=(const CameraManagerFace&) = delete;

    // --- IVexaCameraManager ---
    // Sums over the four managers.
    int NmrCamera() override;
    IVexaCamera* LockCamera(void* hostHandle) override;
    // By the camera's GetDeviceType: 2 FlyCapture, 9 legacy, 10 remote, else libusb.
    bool ReleaseCamera(IVexaCamera* camera) override;
    bool CameraConnected(void* hostHandle) override;
    int NmrSuspendedCamera() override;

    // Disconnect (suspend) the camera of the host handle; true when a manager had it connected.
    bool RemoveCamera(void* hostHandle);

    // The host handle of a camera handle a manager answered: types 9 and 10 map to a handle
    // from the generator, taken the first time the (type, handle) pair is seen; other types
    // answer the handle itself; null stays null.
    void* HostHandle(VexaUSBDeviceType type, void* handle);

    // The device's camera goes (the manager's RemoveDevice), then its host handle: a camera that
    // comes back with the same foreign handle gets a new one.
    bool RemoveDevice(IUSB1Device* device);
    bool RemoveDevice(ISkyloDevice* device);

private:
    using Foreign = std::pair<VexaUSBDeviceType, void*>;

    // The foreign (type, handle) of a mapped host handle; false when it is not mapped.
    bool Lookup(void* hostHandle, Foreign* foreign);
    // Whether the host handle still maps to the foreign pair (host handles are never reused).
    bool Maps(void* hostHandle, const Foreign& foreign);
    void Forget(VexaUSBDeviceType type, void* foreignHandle);
    // The manager of a mapped type (9 legacy, 10 remote).
    VexaCameraManagerBase* ForeignManager(VexaUSBDeviceType type);

    VexaCameraManager* libusb_;
    VexaCameraManagerFlyCapture* flyCapture_;
    VexaCameraManagerUSB1* usb1_;
    VexaCameraManagerSkylo* skylo_;
    ICorvanHandleGenerator* generator_;

    std::mutex mapLock_;
    std::map<Foreign, void*> hostByForeign_;
    std::map<void*, Foreign> foreignByHost_;
};

}   // namespace VexaCore
