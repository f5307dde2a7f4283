#pragma once

#include <string>
#include <vector>

// Views of the process's open descriptors through /proc/self/fd, for the hygiene checks of the
// socket tests: nothing leaks, every socket is close-on-exec.
namespace VexaTest {

// Number of open descriptors (the scan's own directory descriptor not counted).
int CountOpenDescriptors();

// Descriptors that are sockets ("socket:[...]").
std::vector<int> OpenSockets();

// Sockets without FD_CLOEXEC.
std::vector<int> SocketsWithoutCloseOnExec();

// True when SIGPIPE is handled by default (neither ignored nor caught).
bool SigpipeIsDefault();

} // namespace VexaTest
