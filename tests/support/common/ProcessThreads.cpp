/*
 * Lists the process's threads from /proc/self/task and compares such lists; the waiting checks
 * take a fresh list at each attempt until the condition holds or the time is up.
 */
#include "support/common/ProcessThreads.h"

#include <cstdlib>

#include <dirent.h>

#include "support/common/Eventually.h"

namespace VexaTest {

std::set<int> ThreadIds()
{
    std::set<int> ids;
    if (DIR* tasks = opendir("/proc/self/task")) {
        while (dirent* entry = readdir(tasks)) {
            // Leaves out "." and "..", which would otherwise add a thread id 0.
            if (entry->d_name[0] != '.')
                ids.insert(std::atoi(entry->d_name));
        }
        closedir(tasks);
    }
    return ids;
}

int CountThreads()
{
    return static_cast<int>(ThreadIds().size());
}

std::set<int> NewThreads(const std::set<int>& before, const std::set<int>& after)
{
    std::set<int> added;
    for (int id : after) {
        if (before.count(id) == 0)
            added.insert(id);
    }
    return added;
}

bool ThreadsEnd(const std::set<int>& ids, int timeoutMs)
{
    return Eventually(
        [&] {
            // Taken once per attempt, so all ids are judged against the same list; an empty ids
            // succeeds on the first attempt.
            const std::set<int> now = ThreadIds();
            for (int id : ids) {
                if (now.count(id) != 0)
                    return false;
            }
            return true;
        },
        timeoutMs);
}

bool ThreadsSettleAtMost(int limit, int timeoutMs)
{
    return Eventually([limit] { return CountThreads() <= limit; }, timeoutMs);
}

}   // namespace VexaTest
