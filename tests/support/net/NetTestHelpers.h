#pragma once

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "core/deferred/ISmartHandler.h"

namespace VexaTest {

// Waits until an observable flag holds wanted; false after timeoutMs.
inline bool WaitForValue(VexaCore::ISmartHandler<bool>* flag, bool wanted, int timeoutMs)
{
    auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    while (flag->Get() != wanted) {
        auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
            deadline - std::chrono::steady_clock::now());
        if (left.count() <= 0)
            return false;
        flag->WaitForChange(!wanted, static_cast<int>(left.count()));
    }
    return true;
}

// Runs work on the calling thread; when it has not returned within limitMs, the process is
// ended with a message (a hung destructor cannot be recovered from inside the test).
// Answers how long the work took.
inline std::chrono::milliseconds ReturnsWithin(int limitMs, const char* what,
                                               const std::function<void()>& work)
{
    std::mutex mutex;
    std::condition_variable done;
    bool finished = false;
    std::thread watchdog([&] {
        std::unique_lock<std::mutex> hold(mutex);
        if (!done.wait_for(hold, std::chrono::milliseconds(limitMs), [&] { return finished; })) {
            std::fprintf(stderr, "watchdog: %s did not return within %d ms\n", what, limitMs);
            std::abort();
        }
    });
    auto start = std::chrono::steady_clock::now();
    work();
    auto took = std::chrono::duration_cast<std::chrono::milliseconds>(
        std::chrono::steady_clock::now() - start);
    {
        std::lock_guard<std::mutex> hold(mutex);
        finished = true;
    }
    done.notify_all();
    watchdog.join();
    return took;
}

// Collects the bytes a socket hands to its receivers, from any thread, and lets a test wait
// for them. Subscribe with Add(new BytesHandlerInfo<ByteCollector>(&c, &ByteCollector::Take)).
class ByteCollector
{
public:
    void Take(const char* bytes, int count)
    {
        {
            std::lock_guard<std::mutex> hold(mutex_);
            bytes_.insert(bytes_.end(), bytes, bytes + count);
            ++calls_;
            threads_.push_back(std::this_thread::get_id());
        }
        changed_.notify_all();
    }

    bool WaitForBytes(size_t count, int timeoutMs) const
    {
        std::unique_lock<std::mutex> hold(mutex_);
        return changed_.wait_for(hold, std::chrono::milliseconds(timeoutMs),
                                 [&] { return bytes_.size() >= count; });
    }

    // Waits until done(bytes so far) holds, looking again after every run of bytes.
    bool WaitUntil(const std::function<bool(const std::vector<uint8_t>&)>& done,
                   int timeoutMs) const
    {
        std::unique_lock<std::mutex> hold(mutex_);
        return changed_.wait_for(hold, std::chrono::milliseconds(timeoutMs),
                                 [&] { return done(bytes_); });
    }

    std::string Text() const
    {
        std::lock_guard<std::mutex> hold(mutex_);
        return std::string(bytes_.begin(), bytes_.end());
    }
    std::vector<uint8_t> Bytes() const
    {
        std::lock_guard<std::mutex> hold(mutex_);
        return bytes_;
    }
    int Calls() const
    {
        std::lock_guard<std::mutex> hold(mutex_);
        return calls_;
    }
    std::vector<std::thread::id> Threads() const
    {
        std::lock_guard<std::mutex> hold(mutex_);
        return threads_;
    }

private:
    mutable std::mutex mutex_;
    mutable std::condition_variable changed_;
    std::vector<uint8_t> bytes_;
    int calls_ = 0;
    std::vector<std::thread::id> threads_;
};

// A pattern that shows both lost and reordered bytes: byte i is a function of i that does not
// repeat within 251 bytes.
inline std::vector<char> PatternBytes(size_t count)
{
    std::vector<char> bytes(count);
    for (size_t i = 0; i < count; ++i)
        bytes[i] = static_cast<char>((i % 251) ^ (i >> 16));
    return bytes;
}

} // namespace VexaTest
