#pragma once

#include <atomic>

#include "VexaExport.h"

namespace VexaCore {

// The mode word of a control's polling thread (the cooling and the internal filter-wheel
// threads) and both sides that move it. The owner asks for a pause or a resume and polls for
// the thread's answer; the thread reads the word once per pass and answers a request by
// compare-and-swap, so that a request written between its read and its store is never lost
// (a Resume that meets the thread's 2 -> 3 survives it).
//
// Modes: 0 not started, 1 running, 2 suspend requested, 3 suspended, 4 resume requested.
// Thread-safe; the polls sleep through ThreadSleeper.
class VEXA_API UpdateState
{
public:
    static constexpr int NotStarted = 0;
    static constexpr int Running = 1;
    static constexpr int SuspendRequested = 2;
    static constexpr int Suspended = 3;
    static constexpr int ResumeRequested = 4;
    static constexpr int PollRounds = 50;
    static constexpr int PollMs = 100;

    int Mode() const { return mode_.load(); }
    // Owner side, as the thread starts: running.
    void Start() { mode_.store(Running); }
    // Owner side. Nothing while the mode is 0; otherwise writes the request and polls every
    // 100 ms, at most 50 times, until the thread has answered it (3 for Suspend, 1 for Resume).
    void Suspend();
    void Resume();
    // Thread side, once per pass: reads the mode, answers it and returns it, so that the pass
    // works only when it read 1.
    int Advance();
    // The answer to a mode the thread read: 2 becomes 3 and 4 becomes 1, each only if the word
    // still holds what was read; anything else is left alone.
    void Answer(int modeRead);

private:
    void RequestAndWait(int request, int answer);

    std::atomic<int> mode_{NotStarted};
};

}   // namespace VexaCore
