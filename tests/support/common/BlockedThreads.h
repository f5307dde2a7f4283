#pragma once

namespace VexaTest {

// Whether a thread of this process is blocked in the kernel function named (its wait channel,
// /proc/self/task/*/wchan), for example "inet_csk_accept" for a blocking accept. It lets a test
// know that a library thread has reached a blocking call, where a flag set just before the call
// cannot tell.
enum class BlockedState
{
    Seen,
    NotSeen,
    Unknown,   // the kernel shows no wait channels here
};

// Polls until some thread waits in kernelFunction or timeoutMs passes.
BlockedState WaitUntilAThreadBlocksIn(const char* kernelFunction, int timeoutMs);

}   // namespace VexaTest
