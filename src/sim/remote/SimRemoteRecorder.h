/*
 * Collects what the service thread reports and lets test threads read it or wait for it. The
 * recording methods go through Change, which edits under the mutex and then wakes the waiters;
 * Read and WaitFor run the caller's function under that same mutex. The mutex is not recursive, so
 * such a function must not call a recording method, Read or WaitFor.
 */
#pragma once

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <map>
#include <mutex>
#include <vector>

#include "sim/remote/SimRemoteRecords.h"

namespace VexaSim {

// Everything the simulated service saw, under one mutex: requests, keep-alive bytes per
// connection, protocol violations with the bytes that caused them, and connection events.
// Every change wakes the threads waiting in WaitFor, so tests wait for a recording instead of
// sleeping.
class SimRemoteRecorder
{
public:
    void Request(SimRemoteRequest request)
    {
        Change([&] { requests_.push_back(std::move(request)); });
    }
    void KeepAlive(int connection)
    {
        Change([&] { ++keepAlives_[connection]; });
    }
    void Violation(SimRemoteViolation violation)
    {
        Change([&] { violations_.push_back(std::move(violation)); });
    }
    void ViolationBytes(int connection, const uint8_t* bytes, size_t count)
    {
        Change([&] {
            // Searches from the newest back, because violations of several connections can lie
            // interleaved. If Clear has removed the record, the bytes are dropped. The return
            // leaves just the lambda, so the waiters are still woken.
            for (auto it = violations_.rbegin(); it != violations_.rend(); ++it) {
                if (it->connection == connection) {
                    it->bytes.insert(it->bytes.end(), bytes, bytes + count);
                    return;
                }
            }
        });
    }
    void Reply(int connection, int methodId, size_t bytes)
    {
        Change([&] {
            replies_.push_back({connection, methodId, std::chrono::steady_clock::now(), bytes});
        });
    }
    void Event(int connection, SimRemoteEventKind kind)
    {
        // The time is taken under the mutex, so events_ stays in time order.
        Change([&] { events_.push_back({connection, kind, std::chrono::steady_clock::now()}); });
    }

    // The plain auto return type makes the result a copy, which stays valid after the mutex is
    // released.
    template <class Reader>
    auto Read(Reader read) const
    {
        std::lock_guard<std::mutex> hold(mutex_);
        return read();
    }

    // Tests ready at once and after each wake-up; on timeout the result is ready's last answer.
    template <class Ready>
    bool WaitFor(int timeoutMs, Ready ready) const
    {
        std::unique_lock<std::mutex> hold(mutex_);
        return changed_.wait_for(hold, std::chrono::milliseconds(timeoutMs), ready);
    }

    // Takes no lock itself: call it from inside Read or WaitFor, like TotalKeepAlives.
    int CountEvents(SimRemoteEventKind kind) const
    {
        return static_cast<int>(std::count_if(events_.begin(), events_.end(),
                                              [&](const auto& e) { return e.kind == kind; }));
    }
    int TotalKeepAlives() const
    {
        int total = 0;
        for (const auto& [connection, count] : keepAlives_)
            total += count;
        return total;
    }

    void Clear()
    {
        Change([&] {
            requests_.clear();
            keepAlives_.clear();
            violations_.clear();
            events_.clear();
            replies_.clear();
        });
    }

    std::vector<SimRemoteRequest> requests_;
    std::map<int, int> keepAlives_;
    std::vector<SimRemoteViolation> violations_;
    std::vector<SimRemoteEvent> events_;
    std::vector<SimRemoteReply> replies_;

private:
    template <class Edit>
    void Change(Edit edit)
    {
        {
            std::lock_guard<std::mutex> hold(mutex_);
            edit();
        }
        // Notifies after the mutex is released, so a woken thread need not wait for it here.
        changed_.notify_all();
    }

    mutable std::mutex mutex_;
    mutable std::condition_variable changed_;
};

} // namespace VexaSim
