#include "camera/managers/VexaCameraManagerBase.h"

#include <chrono>

#include "camera/base/VexaCameraBase.h"
#include "core/diagnostics/DebugHelper.h"
#include "core/threading/ScopedLock.h"
#include "core/threading/ThreadSleeper.h"

namespace VexaCore {

namespace {
constexpr const char* WorkerLabel = "VexaCameraManager QuickConnect";

// Holds a camera's lock for one scope.
class CameraHold
{
public:
    explicit CameraHold(IVexaCameraEditor* camera) : camera_(camera) { camera_->Lock(); }
    ~CameraHold() { camera_->UnLock(); }
    CameraHold(const CameraHold&) = delete;
    CameraHold& operator=(const CameraHold&) = delete;

private:
    IVexaCameraEditor* camera_;
};

// The index of the first camera of the list with the handle, or -1.
int IndexOfHandle(const VexaList<IVexaCameraEditor*>& list, void* handle)
{
    for (int i = 0; i < list.Count(); ++i) {
        if (list.Get(i)->GetHandle() == handle)
            return i;
    }
    return -1;
}
}   // namespace

VexaCameraManagerBase::VexaCameraManagerBase(ICorvanHandleGenerator* generator, int shutdownRounds)
    : generator_(generator), worker_(WorkerLabel, shutdownRounds)
{}

VexaCameraManagerBase::~VexaCameraManagerBase()
{
    // The most-derived destructor has done this already; here it only makes sure.
    ShutdownAndJoin();

    // The worker has ended: what is still listed is the destructor's alone.
    ScopedLock<VexaLock> hold(lock_);
    while (connecting_.Count() > 0)
        DropPlaceholder(connecting_.Get(connecting_.Count() - 1));
    for (int i = 0; i < queue_.Count(); ++i)
        delete queue_.Get(i);
    queue_.Clear();
}

// --- IVexaCameraManager ---

int VexaCameraManagerBase::NmrCamera()
{
    ScopedLock<VexaLock> hold(lock_);
    return connected_.Count();
}

int VexaCameraManagerBase::NmrSuspendedCamera()
{
    ScopedLock<VexaLock> hold(lock_);
    return suspended_.Count();
}

IVexaCamera* VexaCameraManagerBase::LockCamera(void* handle)
{
    ScopedLock<VexaLock> hold(lock_);
    // The camera is locked before the manager lock goes, so it cannot be deleted between the
    // lookup and the caller's call. A connected camera wins over a placeholder of its handle.
    for (const VexaList<IVexaCameraEditor*>* list : {&connected_, &connecting_}) {
        const int i = IndexOfHandle(*list, handle);
        if (i < 0)
            continue;
        IVexaCameraEditor* camera = list->Get(i);
        camera->Lock();
        return camera;
    }
    return nullptr;
}

bool VexaCameraManagerBase::ReleaseCamera(IVexaCamera* camera)
{
    if (camera == nullptr)
        return false;
    // Only cameras of a manager are handed out, and every one is an editor.
    static_cast<IVexaCameraEditor*>(camera)->UnLock();
    return true;
}

bool VexaCameraManagerBase::CameraConnected(void* handle)
{
    ScopedLock<VexaLock> hold(lock_);
    return IndexOfHandle(connected_, handle) >= 0;
}

// --- Connect and disconnect ---

IVexaCameraEditor* VexaCameraManagerBase::ResumeSuspendedCamera(void* device)
{
    ScopedLock<VexaLock> hold(lock_);
    const int i = IndexOfDevice(suspended_, device);
    if (i < 0)
        return nullptr;
    IVexaCameraEditor* camera = suspended_.Get(i);
    // Resumed under its camera lock, so that no per-camera call meets it half resumed.
    CameraHold cameraHold(camera);
    camera->Resume();
    suspended_.RemoveAt(i);
    connected_.Add(camera);
    camera->SetConnectionState(CORVAN_CONNECTED);
    return camera;
}

IVexaCameraEditor* VexaCameraManagerBase::BaseAddCamera(void* device)
{
    if (IVexaCameraEditor* resumed = ResumeSuspendedCamera(device))
        return resumed;

    // Each try takes a new handle, so failed tries consume handles.
    for (int attempt = 0; attempt < CreateTries; ++attempt) {
        IVexaCameraEditor* camera = CreateCamera(generator_->GetNext(), device);
        if (camera == nullptr)
            continue;
        if (!camera->IsInit()) {
            delete camera;
            continue;
        }
        ScopedLock<VexaLock> hold(lock_);
        connected_.Add(camera);
        camera->SetConnectionState(CORVAN_CONNECTED);
        return camera;
    }
    return nullptr;
}

bool VexaCameraManagerBase::BaseRemoveCamera(void* handle)
{
    ScopedLock<VexaLock> hold(lock_);
    const int i = IndexOfHandle(connected_, handle);
    if (i < 0)
        return false;
    IVexaCameraEditor* camera = connected_.Get(i);
    CameraHold cameraHold(camera);
    suspended_.Add(camera);
    connected_.RemoveAt(i);
    camera->Suspend();
    camera->SetConnectionState(CORVAN_DISCONNECTED);
    return true;
}

// --- Quick connect ---

void* VexaCameraManagerBase::BaseQuickConnectCamera(void* device, void* handle)
{
    if (IVexaCameraEditor* resumed = ResumeSuspendedCamera(device))
        return resumed->GetHandle();

    if (!worker_.ShouldRun()) {
        {
            // A quick connect after Shutdown opens the manager again: what the worker finishes
            // from now on is listed.
            ScopedLock<VexaLock> hold(lock_);
            closing_.store(false);
        }
        // Start never waits: a worker still leaving after a Shutdown runs the body again.
        worker_.Start([this] { WorkerMain(); });
    }

    if (handle == nullptr)
        handle = generator_->GetNext();

    {
        ScopedLock<VexaLock> hold(lock_);
        auto* placeholder = new VexaCameraBase(handle, device);
        connecting_.Add(placeholder);
        auto* request = new ConnectingCameraInfo{handle, device};
        request->placeholder = placeholder;
        queue_.Add(request);
        DebugHelper::App()->WriteLine("** Added Connecting Camera: %d %d", connecting_.Count(),
                                      queue_.Count());
    }

    worker_.Signal();
    return handle;
}

void VexaCameraManagerBase::WorkerMain()
{
    while (worker_.ShouldRun()) {
        worker_.WaitForever();
        DebugHelper::App()->WriteLine("ET_ThreadMain - 1");
        // Once told to stop, the worker takes no further request: the destructor deletes what
        // is still queued.
        while (worker_.ShouldRun()) {
            ConnectingCameraInfo* request = nullptr;
            {
                ScopedLock<VexaLock> hold(lock_);
                if (queue_.Count() == 0)
                    break;
                request = queue_.Get(0);
                queue_.RemoveAt(0);
                building_ = request;
            }
            if (!BuildRequest(request))
                return;
        }
    }
}

bool VexaCameraManagerBase::BuildRequest(ConnectingCameraInfo* request)
{
    IVexaCameraEditor* made = nullptr;
    for (int attempt = 0; attempt < CreateTries; ++attempt) {
        {
            ScopedLock<VexaLock> hold(lock_);
            // A cancelled request's device is going: no further try may touch it.
            if (request->cancelled)
                break;
        }
        // Built without the manager lock: a creation may take seconds (firmware, FPGA).
        IVexaCameraEditor* camera = CreateCamera(request->handle, request->device);
        if (camera != nullptr && camera->IsInit()) {
            ScopedLock<VexaLock> hold(lock_);
            if (!request->cancelled && !closing_.load()) {
                connected_.Add(camera);
                camera->SetConnectionState(CORVAN_CONNECTED);
            } else {
                made = camera;
            }
            break;
        }
        delete camera;
        if (!worker_.ShouldRun()) {
            ScopedLock<VexaLock> hold(lock_);
            if (!request->cancelled) {
                // The placeholder stays listed for the destructor.
                FinishBuilding();
                delete request;
                return false;
            }
            break;
        }
    }

    // A camera made for a device that went, or after Shutdown emptied the lists, was never
    // listed: nobody else can hold it.
    if (made != nullptr) {
        made->Shutdown();
        delete made;
    }

    // Waits for a per-camera call on the placeholder without the manager lock, so that lookups
    // go on meanwhile; DropPlaceholder waits again for a caller that locked it since. Only the
    // worker deletes the placeholder of the request in flight.
    request->placeholder->Lock();
    request->placeholder->UnLock();

    {
        ScopedLock<VexaLock> hold(lock_);
        DebugHelper::App()->WriteLine("ET_ThreadMain - nConnecting: %d", connecting_.Count());
        DropPlaceholder(request->placeholder);
        FinishBuilding();
    }
    delete request;
    return true;
}

void VexaCameraManagerBase::FinishBuilding()
{
    building_ = nullptr;
    {
        std::lock_guard<std::mutex> buildHold(buildMutex_);
        ++buildSerial_;
    }
    buildDone_.notify_all();
}

void VexaCameraManagerBase::WaitForBuild(std::uint64_t serial)
{
    for (int seconds = 0;; ++seconds) {
        DebugHelper::App()->WriteLine(
            "BaseRemoveDevice - waiting for the quick connect of the device (%d s)", seconds);
        std::unique_lock<std::mutex> buildHold(buildMutex_);
        if (buildDone_.wait_for(buildHold, std::chrono::seconds(1),
                                [this, serial] { return buildSerial_ != serial; }))
            return;
    }
}

void VexaCameraManagerBase::DropPlaceholder(IVexaCameraEditor* placeholder)
{
    for (int i = connecting_.Count() - 1; i >= 0; --i) {
        if (connecting_.Get(i) != placeholder)
            continue;
        connecting_.RemoveAt(i);
        DeleteCamera(placeholder);
        return;
    }
}

int VexaCameraManagerBase::IndexOfDevice(const VexaList<IVexaCameraEditor*>& list, void* device)
{
    for (int i = 0; i < list.Count(); ++i) {
        if (IsSameDevice(list.Get(i), device))
            return i;
    }
    return -1;
}

void VexaCameraManagerBase::DeleteCamera(IVexaCameraEditor* camera)
{
    // Waits for a caller that still holds the camera before it goes; the camera's destructor
    // releases anyone waiting on its connection state.
    camera->Lock();
    camera->UnLock();
    delete camera;
}

// --- Unplug and lookup ---

bool VexaCameraManagerBase::BaseRemoveDevice(void* device)
{
    bool found = false;
    bool waitForBuild = false;
    std::uint64_t serial = 0;
    {
        ScopedLock<VexaLock> hold(lock_);
        if (const int i = IndexOfDevice(connected_, device); i >= 0) {
            IVexaCameraEditor* camera = connected_.Get(i);
            camera->Lock();
            camera->SetConnectionState(CORVAN_REMOVED);
            // Threads woken by the removal get time to leave before the camera goes.
            ThreadSleeper::SleepMS(UnplugPauseMS);
            camera->Shutdown();
            connected_.RemoveAt(i);
            camera->UnLock();
            delete camera;
            found = true;
        }
        if (const int i = IndexOfDevice(suspended_, device); i >= 0) {
            IVexaCameraEditor* camera = suspended_.Get(i);
            camera->Lock();
            camera->SetConnectionState(CORVAN_REMOVED);
            suspended_.RemoveAt(i);
            camera->UnLock();
            delete camera;
            found = true;
        }

        // Queued requests of the device would borrow it after it is gone.
        for (int i = queue_.Count() - 1; i >= 0; --i) {
            ConnectingCameraInfo* request = queue_.Get(i);
            if (request->device != device)
                continue;
            queue_.RemoveAt(i);
            DropPlaceholder(request->placeholder);
            delete request;
            found = true;
        }
        // The request in flight keeps its placeholder for the worker; any other placeholder of
        // the device (one a stopped worker left) goes now.
        IVexaCameraEditor* inFlight = nullptr;
        if (building_ != nullptr && building_->device == device) {
            building_->cancelled = true;
            inFlight = building_->placeholder;
            waitForBuild = true;
            serial = buildSerial_;
            found = true;
        }
        for (int i = connecting_.Count() - 1; i >= 0; --i) {
            IVexaCameraEditor* placeholder = connecting_.Get(i);
            if (placeholder == inFlight || placeholder->Device() != device)
                continue;
            connecting_.RemoveAt(i);
            DeleteCamera(placeholder);
            found = true;
        }
    }

    // Outside the manager lock, which the worker needs to finish.
    if (waitForBuild)
        WaitForBuild(serial);
    return found;
}

IVexaCameraEditor* VexaCameraManagerBase::BaseFindCamera(void* device)
{
    DebugHelper::App()->WriteLine("** BaseFindCamera");
    ScopedLock<VexaLock> hold(lock_);
    DebugHelper::App()->WriteLine("** BaseFindCamera NCameras: %d", connected_.Count());
    if (const int i = IndexOfDevice(connected_, device); i >= 0)
        return connected_.Get(i);
    DebugHelper::App()->WriteLine("** BaseFindCamera NConnectingCameras: %d", connecting_.Count());
    if (const int i = IndexOfDevice(connecting_, device); i >= 0)
        return connecting_.Get(i);
    return nullptr;
}

// --- Shutdown ---

void VexaCameraManagerBase::Shutdown()
{
    {
        ScopedLock<VexaLock> hold(lock_);
        // From here a camera the worker finishes is dropped, never listed.
        closing_.store(true);
        for (int i = 0; i < connected_.Count(); ++i) {
            IVexaCameraEditor* camera = connected_.Get(i);
            camera->Lock();
            camera->Shutdown();
            camera->UnLock();
            delete camera;
        }
        connected_.Clear();
        // A suspended camera's destructor shuts it down.
        for (int i = 0; i < suspended_.Count(); ++i)
            DeleteCamera(suspended_.Get(i));
        suspended_.Clear();
    }
    // Outside the manager lock, which the worker needs to leave. Gives up after its rounds:
    // the worker is left running, and ShutdownAndJoin waits for it.
    worker_.Shutdown(true);
}

void VexaCameraManagerBase::ShutdownAndJoin()
{
    Shutdown();
    worker_.Join();
}

}   // namespace VexaCore
