#pragma once

#include <functional>
#include <vector>

#include "VexaExport.h"

namespace VexaCore::Platform {

class VEXA_API PlatformSleep
{
public:
    // Suspends the calling thread; a non-positive time returns at once. While a
    // ScopedSleepRecorder is installed on the calling thread, the request is recorded instead.
    static void SleepMs(int ms);
};

// Test seam for code whose fixed waits are long: while installed on a thread, every sleep that
// thread requests is recorded (and handed to the optional observer, which may block on a latch)
// instead of being spent. Recorders nest; the innermost one records.
class VEXA_API ScopedSleepRecorder
{
public:
    ScopedSleepRecorder();
    explicit ScopedSleepRecorder(std::function<void(int ms)> observer);
    ~ScopedSleepRecorder();
    ScopedSleepRecorder(const ScopedSleepRecorder&) = delete;
    ScopedSleepRecorder& operator=(const ScopedSleepRecorder&) = delete;

    const std::vector<int>& Sleeps() const { return sleeps_; }
    int TotalMs() const;
    void Clear() { sleeps_.clear(); }

    // Called by PlatformSleep::SleepMs; true when a recorder took the request.
    static bool Record(int ms);

private:
    std::vector<int> sleeps_;
    std::function<void(int)> observer_;
    ScopedSleepRecorder* previous_;
};

} // namespace VexaCore::Platform
