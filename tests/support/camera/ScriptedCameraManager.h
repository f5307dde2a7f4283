#pragma once

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <initializer_list>
#include <mutex>
#include <thread>

#include "camera/base/VexaCameraBase.h"
#include "camera/managers/VexaCameraManagerBase.h"
#include "support/common/CallJournal.h"

namespace VexaTest {

// The device a scripted manager is offered: a plain object whose id its creations read, so
// that a creation that touches a device already deleted shows under AddressSanitizer.
struct ScriptedDevice
{
    int id = 0;
};

// A small camera on the real camera base, so that the base's connection state, its holds
// (CameraStateHold) and its teardown apply. Journals (fake "camera", ints {handle, ...}):
//   "Shutdown" {handle}            a Shutdown called from outside (not the destructor's own)
//   "Suspend" {handle}, "Resume" {handle, 1 when the calling thread held the camera lock}
//   "SetConnectionState" {handle, state}
//   "Deleted" {handle}             after the base's teardown (holds given up) has run
//   "Lock" {handle} before the camera lock is taken, "Locked" once held, "UnLock" before it
//                                  is let go
// The camera lock records which thread holds it, so that a test can ask.
class ScriptedCamera : public VexaCore::VexaCameraBase
{
public:
    ScriptedCamera(void* handle, void* device, bool init, CallJournal* journal);
    ~ScriptedCamera() override;

    void Shutdown() override;
    void Lock() override;
    void UnLock() override;
    void SetConnectionState(CORVANCONNECTIONSTATE state) override;

    // True when the calling thread holds the camera lock.
    bool HeldByCaller() const;
    // Any thread holds it.
    bool IsHeld() const { return depth_.load() > 0; }
    int64_t HandleNumber();

protected:
    void DoSuspend() override;
    void DoResume() override;

private:
    CallJournal* journal_;
    std::atomic<std::thread::id> owner_{};
    std::atomic<int> depth_{0};
    bool destroying_ = false;
};

// The camera manager base on a script: CreateCamera answers, in turn, the outcomes queued
// with Script (Initialised once the script is empty), journaling "CreateCamera" {handle,
// device id} (fake "manager") after reading the device; IsSameDevice compares the device
// pointers. Creations may be held: while HoldCreations is on, each creation waits inside
// CreateCamera (before it reads the device) until ReleaseCreations. Offers the base's
// operations publicly and shares one journal with its cameras.
//
// Like every most-derived manager, its destructor calls ShutdownAndJoin first.
class ScriptedCameraManager : public VexaCore::VexaCameraManagerBase
{
public:
    enum class Outcome
    {
        Null,
        Uninitialised,
        Initialised,
    };

    explicit ScriptedCameraManager(VexaCore::ICorvanHandleGenerator* generator,
                                   CallJournal* journal,
                                   int shutdownRounds = DefaultShutdownRounds);
    ~ScriptedCameraManager() override;

    void Script(std::initializer_list<Outcome> outcomes);

    // --- Held creations ---
    void HoldCreations();
    // Waits until count creations are held at once; false after timeoutMs.
    bool WaitUntilHeld(int count = 1, int timeoutMs = 5000);
    // Lets every held creation go on and holds no further one.
    void ReleaseCreations();

    // The number of creations run so far.
    int Creations() const { return creations_.load(); }

    VexaCore::IVexaCameraEditor* AddCamera(ScriptedDevice* device) { return BaseAddCamera(device); }
    void* QuickConnectCamera(ScriptedDevice* device, void* handle = nullptr)
    {
        return BaseQuickConnectCamera(device, handle);
    }
    bool RemoveDevice(ScriptedDevice* device) { return BaseRemoveDevice(device); }
    VexaCore::IVexaCameraEditor* FindCamera(ScriptedDevice* device)
    {
        return BaseFindCamera(device);
    }

protected:
    bool IsSameDevice(VexaCore::IVexaCameraEditor* camera, void* device) override;
    VexaCore::IVexaCameraEditor* CreateCamera(void* handle, void* device) override;

private:
    CallJournal* journal_;
    std::mutex mutex_;
    std::condition_variable changed_;
    std::deque<Outcome> script_;
    bool hold_ = false;
    int held_ = 0;
    std::atomic<int> creations_{0};
};

// The number a handle stands for (generator handles are small integers).
inline int64_t HandleNumber(void* handle)
{
    return static_cast<int64_t>(reinterpret_cast<intptr_t>(handle));
}
inline void* HandleOf(int64_t number)
{
    return reinterpret_cast<void*>(static_cast<intptr_t>(number));
}

}   // namespace VexaTest
