/*
 * Answers remote device queries from tables in memory and keeps a log of them. The constructor
 * gives the answered slots expectations without a call limit, which is what stops the strict base
 * class from failing on them. Each answer begins with Log, which records the call and may run a
 * test's hook, and only then reads the state, so a hook can change the very reply it interrupts.
 * Connect adds a handle to the set that IsConnected and Disconnect consult.
 */
#include "support/remote/FakeSkyloWrapper.h"

#include <cstdio>
#include <cstring>
#include <utility>

namespace VexaTest {

using ::testing::_;
using ::testing::AnyNumber;

FakeSkyloWrapper::FakeSkyloWrapper(std::vector<std::string>* trail) : trail_(trail)
{
    EXPECT_CALL(*this, IsInit()).Times(AnyNumber()).WillRepeatedly([this] {
        Log("IsInit()");
        return init_;
    });
    EXPECT_CALL(*this, RefreshDevicesCount()).Times(AnyNumber()).WillRepeatedly([this] {
        Log("RefreshDevicesCount()");
        // The count is whatever SetCount gave, not the number of cameras in the table, so a test
        // can make the two disagree.
        return init_ ? count_ : 0;
    });
    EXPECT_CALL(*this, DeviceIsCamera(_)).Times(AnyNumber()).WillRepeatedly([this](int index) {
        Log("DeviceIsCamera(" + std::to_string(index) + ")");
        // Looked up after Log, since a hook run there may remove the camera and would leave an
        // earlier pointer dangling.
        const Camera* camera = At(index);
        return camera != nullptr && camera->isCamera;
    });
    EXPECT_CALL(*this, DeviceName(_, _))
        .Times(AnyNumber())
        .WillRepeatedly([this](int index, char* name) {
            Log("DeviceName(" + std::to_string(index) + ")");
            const Camera* camera = At(index);
            return AnswerText(camera ? camera->name : "", !camera || camera->nameFails, name);
        });
    EXPECT_CALL(*this, DeviceSerial(_, _))
        .Times(AnyNumber())
        .WillRepeatedly([this](int index, char* serial) {
            Log("DeviceSerial(" + std::to_string(index) + ")");
            const Camera* camera = At(index);
            return AnswerText(camera ? camera->serial : "", !camera || camera->serialFails, serial);
        });
    EXPECT_CALL(*this, DeviceGetVIDPID(_, _, _))
        .Times(AnyNumber())
        .WillRepeatedly([this](int index, int* vid, int* pid) {
            Log("DeviceGetVIDPID(" + std::to_string(index) + ")");
            const Camera* camera = At(index);
            *vid = camera ? camera->vid : 0;
            *pid = camera ? camera->pid : 0;
            // The service refuses an absent index with 1; unconfigured there is no reply (0).
            return camera == nullptr && init_ ? 1 : 0;
        });
    EXPECT_CALL(*this, Connect(_)).Times(AnyNumber()).WillRepeatedly([this](int index) {
        Log("Connect(" + std::to_string(index) + ")");
        const Camera* camera = At(index);
        if (camera == nullptr || !camera->isCamera || connectFails_)
            return static_cast<void*>(nullptr);
        // Numbers are not reused: after 0x1001 is disconnected the next handle is 0x1002, so a
        // stale handle can't pass for a live one.
        const uintptr_t handle = nextHandle_++;
        connected_.insert(handle);
        return reinterpret_cast<void*>(handle);
    });
    EXPECT_CALL(*this, IsConnected(_)).Times(AnyNumber()).WillRepeatedly([this](void* handle) {
        Log("IsConnected(" + HandleText(handle) + ")");
        return init_ && IsHandleConnected(handle);
    });
    EXPECT_CALL(*this, Disconnect(_)).Times(AnyNumber()).WillRepeatedly([this](void* handle) {
        Log("Disconnect(" + HandleText(handle) + ")");
        // A second Disconnect of the same handle erases nothing and answers false. Unconfigured,
        // the erase is skipped and the handle stays in the set.
        return init_ && connected_.erase(Key(handle)) > 0;
    });
}

FakeSkyloWrapper::Camera FakeSkyloWrapper::Named(std::string name, std::string serial, int vid,
                                                 int pid)
{
    Camera camera;
    camera.name = std::move(name);
    camera.serial = std::move(serial);
    camera.vid = vid;
    camera.pid = pid;
    return camera;
}

void FakeSkyloWrapper::SetCamera(int index, Camera camera)
{
    cameras_[index] = std::move(camera);
}

void FakeSkyloWrapper::RemoveCamera(int index)
{
    cameras_.erase(index);
}

void FakeSkyloWrapper::MoveCamera(int from, int to)
{
    auto found = cameras_.find(from);
    if (found == cameras_.end())
        return;
    Camera camera = std::move(found->second);
    // Erased before the insertion, so a move onto the same index keeps the camera. One already at
    // the target index is replaced.
    cameras_.erase(found);
    cameras_[to] = std::move(camera);
}

void FakeSkyloWrapper::Hook(const std::string& call, std::function<void()> hook)
{
    // One hook is kept for each call text; setting another before the first has run replaces it.
    hooks_[call] = std::move(hook);
}

std::vector<std::string> FakeSkyloWrapper::Calls(const std::string& op) const
{
    std::vector<std::string> selected;
    // The bracket is part of the comparison, so "Device" selects nothing, and the match starts at
    // position 0, so "Connect" does not pick up "Disconnect(0x1001)".
    for (const std::string& call : calls_)
        if (call.compare(0, op.size() + 1, op + "(") == 0)
            selected.push_back(call);
    return selected;
}

std::string FakeSkyloWrapper::HandleText(void* handle)
{
    char text[32];
    std::snprintf(text, sizeof text, "0x%llx", static_cast<unsigned long long>(Key(handle)));
    return text;
}

void FakeSkyloWrapper::Log(const std::string& call)
{
    calls_.push_back(call);
    if (trail_ != nullptr)
        trail_->push_back(call);
    auto hook = hooks_.find(call);
    if (hook == hooks_.end())
        return;
    // Taken out of the map before it runs, so the hook may make the same call again without
    // recursion, or set a new hook for it.
    std::function<void()> run = std::move(hook->second);
    hooks_.erase(hook);
    run();
}

const FakeSkyloWrapper::Camera* FakeSkyloWrapper::At(int index) const
{
    if (!init_)
        return nullptr;
    auto found = cameras_.find(index);
    return found == cameras_.end() ? nullptr : &found->second;
}

bool FakeSkyloWrapper::AnswerText(const std::string& text, bool fails, char* out) const
{
    // A text needs one byte more for its terminator, so TextCapacity - 1 characters is the longest
    // that fits.
    if (text.size() >= static_cast<size_t>(TextCapacity)) {
        out[0] = '\0';
        return false;
    }
    std::memcpy(out, text.c_str(), text.size() + 1);
    return !fails;
}

}   // namespace VexaTest
