#pragma once

#include <map>
#include <string>
#include <vector>

// Views of the process's open descriptors through /proc/self/fd, for the hygiene checks of the
// socket tests: nothing leaks, every socket is close-on-exec.
namespace VexaTest {

// Number of open descriptors (the scan's own directory descriptor not counted).
int CountOpenDescriptors();

// True once at most `limit` descriptors are open, looking again until timeoutMs has passed.
// Descriptors come and go on other threads that a test does not own: the sanitizer runtime opens
// and closes a pipe for its own memory checks on whichever thread runs one, and a thread of the
// previous test may still be leaving. A leak stays open, so it still fails, after the limit.
bool DescriptorsSettleAtMost(int limit, int timeoutMs = 2000);

// Every open descriptor with what it refers to (the link in /proc/self/fd: "socket:[inode]",
// "pipe:[inode]", a path, ...), the scan's own directory descriptor not counted.
std::map<int, std::string> OpenDescriptorTargets();

// One line per descriptor of now that is not in before (a new number, or a number reused for
// something else), each "fd N: target", sockets with their TCP ends and state when
// /proc/net/tcp or tcp6 knows them ("127.0.0.1:40312 -> 127.0.0.1:35001 ESTABLISHED"). Empty
// when nothing was added.
std::string DescribeAddedDescriptors(const std::map<int, std::string>& before,
                                     const std::map<int, std::string>& now);

// Descriptors that are sockets ("socket:[...]").
std::vector<int> OpenSockets();

// Sockets without FD_CLOEXEC.
std::vector<int> SocketsWithoutCloseOnExec();

// True when SIGPIPE is handled by default (neither ignored nor caught).
bool SigpipeIsDefault();

}   // namespace VexaTest
