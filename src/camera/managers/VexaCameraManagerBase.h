#pragma once

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <mutex>

#include "VexaExport.h"
#include "camera/IVexaCameraEditor.h"
#include "camera/managers/ICorvanHandleGenerator.h"
#include "camera/managers/IVexaCameraManager.h"
#include "core/containers/VexaList.h"
#include "core/threading/VexaLock.h"
#include "core/threading/VexaWorker.h"

namespace VexaCore {

// The camera objects of one transport: it creates a camera for a device (five tries, each with
// a new handle), hands a camera out locked by its handle, suspends a camera when the host
// disconnects it and resumes it on the next connect, deletes it when its device is unplugged,
// and builds cameras on its quick-connect worker so that a quick connect answers at once.
// Each manager supplies the transport's same-device test and camera creation and offers the
// Base... operations under its own device type.
//
// Every camera lives in exactly one list: connecting (a quick-connect placeholder: a plain
// VexaCameraBase, state 1, device type 11), connected (state 2) or suspended (state 4).
//
// Ownership. Owns the cameras of its three lists, its request queue and the request the worker
// is building; borrows the generator (the registry's) and the devices, which a device is
// offered under (a void* device is always exactly the transport's interface pointer). A
// device's removal (RemoveDevice) must reach the manager before the lister deletes the device:
// it ends everything of the device, queued and in-flight creations included.
//
// Locks. The manager lock (recursive) guards the lists, the queue and the in-flight request; it
// is held while a camera is found and locked, suspended, resumed, shut down or deleted, and
// comes before the camera lock. The worker creates cameras without it. LockCamera locks the
// camera before it lets the manager lock go, so the per-camera call that follows holds only
// the camera lock.
//
// Threads. One quick-connect worker per manager ("VexaCameraManager QuickConnect"), started at
// the first quick connect and ended by Shutdown (a quick connect after Shutdown starts it
// again); the most-derived manager's destructor calls ShutdownAndJoin first, so the worker never
// calls CreateCamera of a manager being destroyed. BaseRemoveDevice waits, without the manager
// lock, for a creation in flight for its device.
class VEXA_API VexaCameraManagerBase : public IVexaCameraManager
{
public:
    static constexpr int CreateTries = 5;
    static constexpr int DefaultShutdownRounds = 100;   // polls of 100 ms: 10 s
    static constexpr int UnplugPauseMS = 100;

    // One queued quick-connect request. cancelled: the device went while the worker was
    // building it; the worker makes no further tries and drops what it made. placeholder: the
    // request's own placeholder in the connecting list (owned by that list).
    struct ConnectingCameraInfo
    {
        void* handle;
        void* device;
        bool cancelled = false;
        IVexaCameraEditor* placeholder = nullptr;
    };

    virtual ~VexaCameraManagerBase();
    VexaCameraManagerBase(const VexaCameraManagerBase&) = delete;
    VexaCameraManagerBase& operator=(const VexaCameraManagerBase&) = delete;

    // --- IVexaCameraManager ---
    int NmrCamera() override;
    IVexaCamera* LockCamera(void* handle) override;
    bool ReleaseCamera(IVexaCamera* camera) override;
    bool CameraConnected(void* handle) override;
    int NmrSuspendedCamera() override;

    // Disconnect: the connected camera with the handle is suspended (state 4) and keeps its
    // handle; false when no connected camera has it.
    bool RemoveCamera(void* handle) { return BaseRemoveCamera(handle); }

    // Deletes every connected camera (shut down under its lock, in list order) and every
    // suspended one, then stops the worker, waiting at most its rounds of 100 ms. A camera the
    // worker finishes afterwards is shut down and deleted, never listed.
    void Shutdown();

protected:
    explicit VexaCameraManagerBase(ICorvanHandleGenerator* generator,
                                   int shutdownRounds = DefaultShutdownRounds);

    // --- Supplied by each manager ---
    // True when the camera is the camera of the device.
    virtual bool IsSameDevice(IVexaCameraEditor* camera, void* device) = 0;
    // A new camera for the device with the handle, or null. Runs on the caller's thread
    // (AddCamera) or the worker (quick connect), without the manager lock.
    virtual IVexaCameraEditor* CreateCamera(void* handle, void* device) = 0;

    // --- The operations each manager offers under its own device type ---
    // Connect: a suspended camera of the device resumed, else a new one (CreateTries tries, each
    // with a new handle from the generator); null after the last failed try.
    IVexaCameraEditor* BaseAddCamera(void* device);
    bool BaseRemoveCamera(void* handle);
    // Quick connect: a suspended camera's handle, else a placeholder's handle (the given one,
    // or a new one when null) while the worker builds the camera; answers at once.
    void* BaseQuickConnectCamera(void* device, void* handle);
    // Unplug: the device's connected, suspended, queued and in-flight cameras end; true when
    // anything of the device was found. Returns only when the worker no longer uses the device.
    bool BaseRemoveDevice(void* device);
    // The device's connected camera, else its placeholder, else null; not locked.
    IVexaCameraEditor* BaseFindCamera(void* device);
    // The first suspended camera of the device, resumed (under its camera lock), moved to the
    // connected list and set to state 2; null when there is none.
    IVexaCameraEditor* ResumeSuspendedCamera(void* device);

    // Shutdown, then waits for the worker beyond any bound. The first line of the destructor of
    // every most-derived manager; idempotent.
    void ShutdownAndJoin();

    ICorvanHandleGenerator* Generator() const { return generator_; }

private:
    void WorkerMain();
    // One request, worked off on the worker: the tries, then the placeholder's removal. False
    // when the worker was told to stop during the tries (the worker then ends).
    bool BuildRequest(ConnectingCameraInfo* request);
    // The worker's last step with a request: no longer in flight, and a BaseRemoveDevice waiting
    // for it is released. Under the manager lock.
    void FinishBuilding();
    // Waits (without the manager lock) until the build in flight when buildSerial_ was serial
    // has finished, reporting about once a second.
    void WaitForBuild(std::uint64_t serial);
    // Takes the placeholder out of the connecting list (searching from its end), waits for a
    // caller holding its lock, and deletes it. Under the manager lock.
    void DropPlaceholder(IVexaCameraEditor* placeholder);
    // The index of the first camera of the list that is the device's (IsSameDevice), or -1.
    int IndexOfDevice(const VexaList<IVexaCameraEditor*>& list, void* device);
    // Locks, unlocks and deletes a camera that is no longer listed.
    static void DeleteCamera(IVexaCameraEditor* camera);

    VexaLock lock_;
    ICorvanHandleGenerator* generator_;
    VexaList<IVexaCameraEditor*> connected_;
    VexaList<IVexaCameraEditor*> suspended_;
    VexaList<IVexaCameraEditor*> connecting_;
    VexaList<ConnectingCameraInfo*> queue_;
    // The request the worker is building, under the manager lock (owned by the worker).
    ConnectingCameraInfo* building_ = nullptr;
    // Counts finished builds, so that BaseRemoveDevice can wait for the one in flight. Changed
    // under the manager lock and buildMutex_ (a leaf), so either one reads it: BaseRemoveDevice
    // under the manager lock, its wait under buildMutex_ alone.
    std::mutex buildMutex_;
    std::condition_variable buildDone_;
    std::uint64_t buildSerial_ = 0;
    std::atomic<bool> closing_{false};
    // Declared last: its thread uses everything above.
    VexaWorker worker_;
};

}   // namespace VexaCore
