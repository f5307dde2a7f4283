#pragma once

#include <string>
#include <sys/types.h>
#include <vector>

namespace VexaTest {

// A program run as a child process by fork and exec, so that it shares nothing with the test
// but what it is handed: its arguments, the test's environment with extra variables, and pipes
// to its standard input and from its standard output (its standard error stays the test's).
// Everything the child needs is prepared before the fork, so the child runs no code of the
// test's threads. The destructor closes the pipes and waits for the child (killing it first
// when it still runs).
class ChildProcess
{
public:
    // extraEnvironment: "NAME=value" entries that replace or join the test's own.
    ChildProcess(const std::string& program, const std::vector<std::string>& arguments,
                 const std::vector<std::string>& extraEnvironment = {});
    ~ChildProcess();
    ChildProcess(const ChildProcess&) = delete;
    ChildProcess& operator=(const ChildProcess&) = delete;

    bool Started() const { return pid_ > 0; }
    // Writes line and a line end to the child's standard input.
    bool Send(const std::string& line);
    // The next line of the child's standard output, without its line end; false at its end
    // or when none came within timeoutMs (a bound for a broken child, not a synchronisation).
    bool ReadLine(std::string& line, int timeoutMs = 20000);
    // Closes the child's standard input, waits for its end and answers its exit status, or
    // 128 + the signal that ended it.
    int Wait();

private:
    pid_t pid_ = -1;
    int input_ = -1;
    int output_ = -1;
    std::string pending_;
    int status_ = -1;
};

}   // namespace VexaTest
