#pragma once

#include <set>

// Views of the process's threads through /proc/self/task, for tests that check that the
// threads an object started end with it: a worker's thread is detached, so it may still be
// leaving for a moment after the owner's Join has returned; the checks look again until their
// limit, which only bounds a failure.
namespace VexaTest {

// The kernel's ids of the process's threads now.
std::set<int> ThreadIds();
int CountThreads();

// The ids in after that are not in before: the threads that started in between (and live).
std::set<int> NewThreads(const std::set<int>& before, const std::set<int>& after);

// True once none of ids is a thread of the process, looking again until timeoutMs has passed.
bool ThreadsEnd(const std::set<int>& ids, int timeoutMs = 5000);

// True once at most limit threads run, looking again until timeoutMs has passed.
bool ThreadsSettleAtMost(int limit, int timeoutMs = 5000);

}   // namespace VexaTest
