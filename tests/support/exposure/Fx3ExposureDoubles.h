#pragma once

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <map>
#include <mutex>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "camera/options/ICameraSpecificOptions.h"
#include "device/fx3/IFX3FPGA.h"
#include "device/fx3/IFX3FPGAPowerUp.h"
#include "exposure/fixups/IHotPixelRemover.h"
#include "exposure/fx3/ExposureThreadFX3WaitTime.h"
#include "support/common/RecordingLog.h"

namespace VexaTest {

// A camera-specific option table whose values a test sets: GetData answers the bytes stored
// for an id (result 0) or 1 for an id it does not hold; a stored result other than 0 is
// answered as it is. GetOptionValue reads a stored flag. Thread-safe.
class FakeCameraOptions : public VexaCore::ICameraSpecificOptions
{
public:
    void SetBytes(uint16_t id, std::vector<uint8_t> bytes, int result = 0);
    void SetFlag(uint16_t id, bool value);

    bool HasCameraSpecificOption(uint16_t id) override;
    int GetData(uint16_t id, uint8_t* buffer, int length, int& outLength) override;
    int SetData(uint16_t id, const uint8_t* buffer, int length) override;
    bool GetOptionValue(uint16_t id, bool& value) override;

private:
    struct Entry
    {
        std::vector<uint8_t> bytes;
        int result = 0;
    };
    std::mutex lock_;
    std::map<uint16_t, Entry> data_;
    std::map<uint16_t, bool> flags_;
};

// The FPGA as the FX3 exposure thread sees it: counts ReconfigureFromInfo.
class FakeFx3Fpga : public VexaCore::IFX3FPGA
{
public:
    bool IsConfigured() override { return true; }
    bool Configure(std::string, bool) override { return true; }
    bool ReconfigureFromInfo() override
    {
        ++reconfigures;
        return true;
    }
    std::atomic<int> reconfigures{0};
};

// The sensor supply: SetupFirst as the test sets it; PowerUp and PowerDown counted in order
// ("up", "down") in a journal of their own.
class FakeFx3PowerUp : public VexaCore::IFX3FPGAPowerUp
{
public:
    explicit FakeFx3PowerUp(bool setupFirst = false) : setupFirst_(setupFirst) {}
    bool PowerUp() override;
    bool PowerDown() override;
    bool WasPoweredUp() override { return false; }
    bool SetupFirst() override { return setupFirst_.load(); }
    void SetSetupFirst(bool on) { setupFirst_ = on; }
    std::vector<std::string> Calls() const;

private:
    std::atomic<bool> setupFirst_;
    mutable std::mutex lock_;
    std::vector<std::string> calls_;
};

// A hot-pixel remover that records each RemoveHotPixels: the size, the first pixel it was
// given and the calling thread.
class RecordingHotPixelRemover : public VexaCore::IHotPixelRemover
{
public:
    struct Call
    {
        int width, height;
        unsigned short first;
        std::thread::id thread;
    };
    int HotPixelAutoRemoval(bool, VexaCore::IVexaCamera*) override { return 0; }
    int HotPixelAdvancedRemoval(bool, bool, bool, VexaCore::HotPixelSensitivity,
                                VexaCore::IVexaCamera*) override
    {
        return 0;
    }
    int HotPixelAdvancedStartCalculateHotPixels(VexaCore::IVexaCamera*, float) override
    {
        return 0;
    }
    int HotPixelAdvancedCalculationComplete(bool* done) override
    {
        *done = true;
        return 0;
    }
    int RemoveHotPixels(unsigned short* pixels, int width, int height) override;
    std::vector<Call> Calls() const;

private:
    mutable std::mutex lock_;
    std::vector<Call> calls_;
};

// An exposure wait the test controls: records each requested time; answers the test's verdict
// at once, or, while held, waits on the thread's trigger until a signal (a cancel, a shut-down)
// or Release.
class GatedWaitTime : public VexaCore::ExposureThreadFX3WaitTime
{
public:
    bool Wait(int ms, VexaCore::ThreadTrigger* event) override;
    int TimeoutMs(int ms, bool& ok) override
    {
        ok = answer_.load();
        return ms;
    }
    void SetAnswer(bool answer) { answer_ = answer; }
    void Hold(bool hold);
    // True once a held Wait waits; false after timeoutMs without.
    bool WaitUntilWaiting(int timeoutMs);
    std::vector<int> Requests() const;

private:
    std::atomic<bool> answer_{true};
    mutable std::mutex lock_;
    std::condition_variable changed_;
    bool held_ = false;
    bool waiting_ = false;
    VexaCore::ThreadTrigger* event_ = nullptr;
    std::vector<int> requests_;
};

// A recording debug sink that can stop the thread writing a chosen line: Hold(text) makes each
// later line containing text wait (after it is recorded) until Release. The sink of the process
// for its lifetime, like RecordingLog.
class GatedLog : public RecordingLog
{
public:
    void WriteLine(const char* format, ...) const override __attribute__((format(printf, 2, 3)));
    void Hold(const std::string& text);
    // True once a thread waits at the held line; false after timeoutMs without.
    bool WaitUntilHeld(int timeoutMs) const;
    void Release();

private:
    mutable std::mutex gateLock_;
    mutable std::condition_variable gateChanged_;
    std::string held_;
    mutable int waiting_ = 0;
};

}   // namespace VexaTest
