#pragma once

#include "core/threading/ThreadSleeper.h"

namespace VexaCore {

// The senders' delivery rule: up to Tries attempts, a 10 ms pause after each failed one.
struct CommandDelivery
{
    static constexpr int Tries = 10;
    static constexpr int PauseMs = 10;

    template <class Attempt>
    static bool Try(Attempt attempt)
    {
        for (int i = 0; i < Tries; ++i) {
            if (attempt())
                return true;
            ThreadSleeper::SleepMS(PauseMs);
        }
        return false;
    }
};

} // namespace VexaCore
