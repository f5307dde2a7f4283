/*
 * Stands in for camera options, power-up, hot-pixel removal, waiting and logging, and can stop the
 * code under test at a chosen point. The option, power and pixel fakes store or record under a
 * lock. The two gated classes work as a handshake: a test calls Hold, starts the work, waits until
 * a thread is caught, looks at the state and then lets it go.
 */
#include "support/exposure/Fx3ExposureDoubles.h"

#include <algorithm>
#include <chrono>
#include <cstdarg>
#include <cstdio>

#include "core/threading/ThreadTrigger.h"

namespace VexaTest {

void FakeCameraOptions::SetBytes(uint16_t id, std::vector<uint8_t> bytes, int result)
{
    std::lock_guard<std::mutex> hold(lock_);
    data_[id] = Entry{std::move(bytes), result};
}

void FakeCameraOptions::SetFlag(uint16_t id, bool value)
{
    std::lock_guard<std::mutex> hold(lock_);
    flags_[id] = value;
}

bool FakeCameraOptions::HasCameraSpecificOption(uint16_t id)
{
    std::lock_guard<std::mutex> hold(lock_);
    return data_.count(id) != 0 || flags_.count(id) != 0;
}

int FakeCameraOptions::GetData(uint16_t id, uint8_t* buffer, int length, int& outLength)
{
    std::lock_guard<std::mutex> hold(lock_);
    outLength = 0;
    auto it = data_.find(id);
    // An unknown id answers 1 with outLength 0 and leaves the buffer untouched.
    if (it == data_.end())
        return 1;
    // A short buffer gets the first part: with 10 bytes stored and length 4, 4 are copied,
    // outLength is 4 and the stored result is still returned.
    const int n = std::min<int>(length, static_cast<int>(it->second.bytes.size()));
    std::copy_n(it->second.bytes.begin(), n, buffer);
    outLength = n;
    return it->second.result;
}

int FakeCameraOptions::SetData(uint16_t id, const uint8_t* buffer, int length)
{
    std::lock_guard<std::mutex> hold(lock_);
    // A write replaces the whole entry, so a result set earlier through SetBytes becomes 0.
    data_[id] = Entry{std::vector<uint8_t>(buffer, buffer + length), 0};
    return 0;
}

bool FakeCameraOptions::GetOptionValue(uint16_t id, bool& value)
{
    std::lock_guard<std::mutex> hold(lock_);
    auto it = flags_.find(id);
    // value is written even for an unknown id (false); only the return value tells a missing flag
    // from one that is off.
    value = it != flags_.end() && it->second;
    return it != flags_.end();
}

bool FakeFx3PowerUp::PowerUp()
{
    std::lock_guard<std::mutex> hold(lock_);
    calls_.push_back("up");
    return true;
}

bool FakeFx3PowerUp::PowerDown()
{
    std::lock_guard<std::mutex> hold(lock_);
    calls_.push_back("down");
    return true;
}

std::vector<std::string> FakeFx3PowerUp::Calls() const
{
    std::lock_guard<std::mutex> hold(lock_);
    return calls_;
}

int RecordingHotPixelRemover::RemoveHotPixels(unsigned short* pixels, int width, int height)
{
    std::lock_guard<std::mutex> hold(lock_);
    // Just the first pixel is kept, enough to tell frames apart by a marker value, along with the
    // calling thread.
    calls_.push_back(Call{width, height, pixels != nullptr ? pixels[0] : uint16_t{0},
                          std::this_thread::get_id()});
    return 0;
}

std::vector<RecordingHotPixelRemover::Call> RecordingHotPixelRemover::Calls() const
{
    std::lock_guard<std::mutex> hold(lock_);
    return calls_;
}

bool GatedWaitTime::Wait(int ms, VexaCore::ThreadTrigger* event)
{
    std::unique_lock<std::mutex> hold(lock_);
    requests_.push_back(ms);
    // The request is already recorded here, so refused and unheld waits show up in Requests as
    // well.
    if (!answer_.load())
        return false;
    if (!held_)
        return true;
    event_ = event;
    waiting_ = true;
    changed_.notify_all();
    // The lock must be released before blocking, or Hold(false) and WaitUntilWaiting could never
    // get it.
    hold.unlock();
    // Whatever ends the wait (a cancel's signal or Release) ends it as a signal would.
    event->WaitForever();
    hold.lock();
    waiting_ = false;
    event_ = nullptr;
    return true;
}

void GatedWaitTime::Hold(bool on)
{
    std::lock_guard<std::mutex> hold(lock_);
    held_ = on;
    // Setting the event under the lock keeps the pointer valid: Wait needs the same lock to clear
    // event_ before it returns to the event's owner.
    if (!on && event_ != nullptr)
        event_->Set();
}

bool GatedWaitTime::WaitUntilWaiting(int timeoutMs)
{
    std::unique_lock<std::mutex> hold(lock_);
    // The predicate is tested first, so a wait that began before this call is noticed too. False
    // means the timeout passed.
    return changed_.wait_for(hold, std::chrono::milliseconds(timeoutMs), [&] { return waiting_; });
}

std::vector<int> GatedWaitTime::Requests() const
{
    std::lock_guard<std::mutex> hold(lock_);
    return requests_;
}

void GatedLog::WriteLine(const char* format, ...) const
{
    char text[1000];
    va_list args;
    va_start(args, format);
    std::vsnprintf(text, sizeof text, format, args);
    va_end(args);
    // The text is passed as an argument, so a percent sign in it isn't read as a format. Recording
    // comes before the gate, which lets a test see the line while its writer is held. Text beyond
    // 999 characters is cut.
    RecordingLog::WriteLine("%s", text);
    std::unique_lock<std::mutex> hold(gateLock_);
    // Empty means no gate; without that test find would match an empty string in every line.
    if (held_.empty() || std::string(text).find(held_) == std::string::npos)
        return;
    ++waiting_;
    gateChanged_.notify_all();
    // Writers and testers wait on the same condition variable, hence notify_all. Holding another
    // text doesn't free a thread already caught; held_ has to become empty.
    gateChanged_.wait(hold, [&] { return held_.empty(); });
    --waiting_;
}

void GatedLog::Hold(const std::string& text)
{
    std::lock_guard<std::mutex> hold(gateLock_);
    held_ = text;
}

bool GatedLog::WaitUntilHeld(int timeoutMs) const
{
    std::unique_lock<std::mutex> hold(gateLock_);
    return gateChanged_.wait_for(hold, std::chrono::milliseconds(timeoutMs),
                                 [&] { return waiting_ > 0; });
}

void GatedLog::Release()
{
    std::lock_guard<std::mutex> hold(gateLock_);
    held_.clear();
    gateChanged_.notify_all();
}

}   // namespace VexaTest
