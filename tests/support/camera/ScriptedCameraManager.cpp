/*
 * Gives tests a camera and a camera manager that run on the real bases but journal what happens to
 * them. CreateCamera is the centre: it waits while creations are held, takes the next scripted
 * outcome, then reads the device and builds the camera or answers null. One mutex and one
 * condition variable guard the script and the hold, and the manager's destructor must lift the
 * hold before it joins.
 */
#include "support/camera/ScriptedCameraManager.h"

#include <chrono>

namespace VexaTest {

using namespace VexaCore;

// --- ScriptedCamera ---

ScriptedCamera::ScriptedCamera(void* handle, void* device, bool init, CallJournal* journal)
    : VexaCameraBase(handle, device), journal_(journal)
{
    SetIsInit(init);
}

ScriptedCamera::~ScriptedCamera()
{
    // Set before the teardown so that a Shutdown reached from it is not journaled as one called
    // from outside.
    destroying_ = true;
    // Returns once every connection-state hold is given up.
    Teardown();
    journal_->Record("camera", "Deleted", {HandleNumber()});
}

void ScriptedCamera::Shutdown()
{
    if (!destroying_)
        journal_->Record("camera", "Shutdown", {HandleNumber()});
    VexaCameraBase::Shutdown();
}

void ScriptedCamera::Lock()
{
    journal_->Record("camera", "Lock", {HandleNumber()});
    VexaCameraBase::Lock();
    // Written only while the base lock is held, so no two threads store an owner at once. depth_
    // counts nested takes.
    owner_.store(std::this_thread::get_id());
    depth_.fetch_add(1);
    journal_->Record("camera", "Locked", {HandleNumber()});
}

void ScriptedCamera::UnLock()
{
    journal_->Record("camera", "UnLock", {HandleNumber()});
    // fetch_sub returns the former depth: 2 means an outer take remains and the owner stays, 1
    // means this was the last. The owner is cleared before the base lock is let go; later, it
    // could wipe the id of the next holder.
    if (depth_.fetch_sub(1) == 1)
        owner_.store(std::thread::id());
    VexaCameraBase::UnLock();
}

bool ScriptedCamera::HeldByCaller() const
{
    return depth_.load() > 0 && owner_.load() == std::this_thread::get_id();
}

void ScriptedCamera::SetConnectionState(CORVANCONNECTIONSTATE state)
{
    journal_->Record("camera", "SetConnectionState", {HandleNumber(), state});
    VexaCameraBase::SetConnectionState(state);
}

int64_t ScriptedCamera::HandleNumber()
{
    return VexaTest::HandleNumber(GetHandle());
}

void ScriptedCamera::DoSuspend()
{
    journal_->Record("camera", "Suspend", {HandleNumber()});
}

void ScriptedCamera::DoResume()
{
    journal_->Record("camera", "Resume", {HandleNumber(), HeldByCaller() ? 1 : 0});
}

// --- ScriptedCameraManager ---

ScriptedCameraManager::ScriptedCameraManager(ICorvanHandleGenerator* generator,
                                             CallJournal* journal, int shutdownRounds)
    : VexaCameraManagerBase(generator, shutdownRounds), journal_(journal)
{}

ScriptedCameraManager::~ScriptedCameraManager()
{
    // A creation still waiting in CreateCamera could not finish otherwise, so the hold is lifted
    // before the join.
    ReleaseCreations();
    ShutdownAndJoin();
}

void ScriptedCameraManager::Script(std::initializer_list<Outcome> outcomes)
{
    std::lock_guard<std::mutex> hold(mutex_);
    script_.insert(script_.end(), outcomes.begin(), outcomes.end());
}

void ScriptedCameraManager::HoldCreations()
{
    std::lock_guard<std::mutex> hold(mutex_);
    hold_ = true;
}

bool ScriptedCameraManager::WaitUntilHeld(int count, int timeoutMs)
{
    std::unique_lock<std::mutex> hold(mutex_);
    return changed_.wait_for(hold, std::chrono::milliseconds(timeoutMs),
                             [this, count] { return held_ >= count; });
}

void ScriptedCameraManager::ReleaseCreations()
{
    {
        std::lock_guard<std::mutex> hold(mutex_);
        hold_ = false;
    }
    changed_.notify_all();
}

bool ScriptedCameraManager::IsSameDevice(IVexaCameraEditor* camera, void* device)
{
    return camera->Device() == device;
}

IVexaCameraEditor* ScriptedCameraManager::CreateCamera(void* handle, void* device)
{
    Outcome outcome = Outcome::Initialised;
    {
        std::unique_lock<std::mutex> hold(mutex_);
        if (hold_) {
            ++held_;
            // Wakes all because WaitUntilHeld and the held creations wait on the same variable; a
            // single wake-up might reach only another held creation.
            changed_.notify_all();
            changed_.wait(hold, [this] { return !hold_; });
            --held_;
        }
        // Taken after the hold, so outcomes queued meanwhile still count.
        if (!script_.empty()) {
            outcome = script_.front();
            script_.pop_front();
        }
    }
    creations_.fetch_add(1);
    // Reads the device, as a real creation would.
    const int id = static_cast<ScriptedDevice*>(device)->id;
    journal_->Record("manager", "CreateCamera", {HandleNumber(handle), id});
    switch (outcome) {
        case Outcome::Null:
            return nullptr;
        case Outcome::Uninitialised:
            return new ScriptedCamera(handle, device, false, journal_);
        case Outcome::Initialised:
            break;
    }
    return new ScriptedCamera(handle, device, true, journal_);
}

}   // namespace VexaTest
