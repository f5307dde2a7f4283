#pragma once

#include <chrono>
#include <functional>
#include <thread>

namespace VexaTest {

// Polls a condition that other threads make true, yielding between looks; false when it is still
// false after timeoutMs. The limit only bounds a failure: a passing test never waits it out.
inline bool Eventually(const std::function<bool()>& condition, int timeoutMs = 5000)
{
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    while (!condition()) {
        if (std::chrono::steady_clock::now() > deadline)
            return false;
        std::this_thread::yield();
    }
    return true;
}

}   // namespace VexaTest
