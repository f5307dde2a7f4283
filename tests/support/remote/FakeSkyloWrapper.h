#pragma once

#include <gmock/gmock.h>

#include <cstdint>
#include <functional>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "support/remote/MockSkyloWrapper.h"

namespace VexaTest {

// A remote wrapper without traffic, for the code above it: a table of cameras by remote index
// answers the device queries; IsInit and RefreshDevicesCount are settable; Connect hands out
// handles from FirstHandle upwards (or null on request), and IsConnected and Disconnect follow
// each handle. A text of TextCapacity characters or more is refused as the real wrapper refuses
// it: false and an empty text.
//
// Unconfigured (SetInit(false)) it answers as an unconfigured SkyloWrapper does: every query
// false, empty or 0, Connect null, the count 0.
//
// Every call of the slots it answers is logged with its arguments ("DeviceName(1)", handles in
// hex: "Disconnect(0x1001)"), in its own log and in a shared trail when given one, and a hook
// runs test code inside a chosen call, before the call answers. Every other slot fails the test
// (a StrictMock): tests of the discovery see all of its traffic here. Add an EXPECT_CALL for a
// slot a test needs besides these. One thread only.
class FakeSkyloWrapper : public ::testing::StrictMock<MockSkyloWrapper>
{
public:
    struct Camera
    {
        bool isCamera = true;
        std::string name;
        std::string serial;
        int vid = 0;
        int pid = 0;
        // DeviceName or DeviceSerial answers false (after writing the text all the same, as a
        // reply of false may carry one).
        bool nameFails = false;
        bool serialFails = false;
    };

    static constexpr uintptr_t FirstHandle = 0x1001;

    // A camera with this identity.
    static Camera Named(std::string name, std::string serial, int vid = 0, int pid = 0);

    explicit FakeSkyloWrapper(std::vector<std::string>* trail = nullptr);

    void SetCamera(int index, Camera camera);
    void RemoveCamera(int index);
    // The camera at from goes to to (the count is the test's to change).
    void MoveCamera(int from, int to);
    void SetInit(bool init) { init_ = init; }
    void SetCount(int count) { count_ = count; }
    void SetConnectFails(bool fails) { connectFails_ = fails; }

    // The service forgets handle: IsConnected and Disconnect answer false for it from now on.
    void DropHandle(void* handle) { connected_.erase(Key(handle)); }
    bool IsHandleConnected(void* handle) const { return connected_.count(Key(handle)) > 0; }
    int NmrConnected() const { return static_cast<int>(connected_.size()); }

    // Runs hook once, inside the next call logged exactly as call ("DeviceName(1)"), before it
    // answers.
    void Hook(const std::string& call, std::function<void()> hook);

    const std::vector<std::string>& Calls() const { return calls_; }
    // The calls of op ("DeviceIsCamera"), in order.
    std::vector<std::string> Calls(const std::string& op) const;
    size_t Count(const std::string& op) const { return Calls(op).size(); }
    void ClearCalls() { calls_.clear(); }

    static std::string HandleText(void* handle);

private:
    static uintptr_t Key(void* handle) { return reinterpret_cast<uintptr_t>(handle); }
    void Log(const std::string& call);
    const Camera* At(int index) const;
    bool AnswerText(const std::string& text, bool fails, char* out) const;

    std::vector<std::string>* trail_;
    std::vector<std::string> calls_;
    std::map<std::string, std::function<void()>> hooks_;
    std::map<int, Camera> cameras_;
    std::set<uintptr_t> connected_;
    uintptr_t nextHandle_ = FirstHandle;
    bool init_ = true;
    int count_ = 0;
    bool connectFails_ = false;
};

}   // namespace VexaTest
