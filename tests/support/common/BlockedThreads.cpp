/*
 * Polls the wait channels that the kernel publishes for this process's threads until one matches
 * the name asked for. Each pass opens the task folder afresh, so threads started between passes
 * are found too. Nothing is kept from one pass to the next.
 */
#include "support/common/BlockedThreads.h"

#include <chrono>
#include <cstdio>
#include <cstring>
#include <string>
#include <thread>

#include <dirent.h>

namespace VexaTest {

namespace {

// Looks at every thread once: Seen when one waits in kernelFunction, Unknown when no thread
// shows a wait channel at all (the kernel hides them), NotSeen otherwise.
BlockedState LookOnce(const char* kernelFunction)
{
    DIR* tasks = opendir("/proc/self/task");
    if (tasks == nullptr)
        return BlockedState::Unknown;
    bool anyChannel = false;
    bool seen = false;
    while (dirent* entry = readdir(tasks)) {
        if (entry->d_name[0] == '.')
            continue;
        std::string path = std::string("/proc/self/task/") + entry->d_name + "/wchan";
        std::FILE* file = std::fopen(path.c_str(), "r");
        if (file == nullptr)
            continue;
        char channel[128] = {};
        // One byte stays free for the terminator, because the file's text brings none of its own.
        size_t length = std::fread(channel, 1, sizeof channel - 1, file);
        std::fclose(file);
        channel[length] = '\0';
        // A thread without a wait channel reads as "0", so only another non-empty text proves that
        // channels are visible here.
        if (length > 0 && std::strcmp(channel, "0") != 0)
            anyChannel = true;
        if (std::strcmp(channel, kernelFunction) == 0)
            seen = true;
    }
    closedir(tasks);
    if (seen)
        return BlockedState::Seen;
    return anyChannel ? BlockedState::NotSeen : BlockedState::Unknown;
}

}   // namespace

BlockedState WaitUntilAThreadBlocksIn(const char* kernelFunction, int timeoutMs)
{
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    for (;;) {
        BlockedState state = LookOnce(kernelFunction);
        // Unknown ends the polling at once, like Seen. The look comes before the clock, so even a
        // timeout of 0 looks once.
        if (state != BlockedState::NotSeen || std::chrono::steady_clock::now() > deadline)
            return state;
        std::this_thread::yield();
    }
}

}   // namespace VexaTest
