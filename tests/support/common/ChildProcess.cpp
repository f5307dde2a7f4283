/*
 * Starts a program with two pipes as its standard input and output and exchanges lines of text
 * with it. Output is read in chunks into a buffer, from which lines are cut one at a time. The
 * exit status is collected once and kept, and the destructor relies on that to know whether a
 * child is still left to reap.
 */
#include "support/common/ChildProcess.h"

#include <cerrno>
#include <csignal>
#include <cstring>

#include <fcntl.h>
#include <poll.h>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

namespace VexaTest {

namespace {

// Resetting to -1 makes a second call harmless, which the destructor needs after Wait has closed
// the input.
void CloseIfOpen(int& fd)
{
    if (fd >= 0)
        close(fd);
    fd = -1;
}

std::vector<std::string> Environment(const std::vector<std::string>& extra)
{
    std::vector<std::string> entries;
    for (char** entry = environ; *entry != nullptr; ++entry) {
        const std::string text = *entry;
        const std::string name = text.substr(0, text.find('='));
        bool replaced = false;
        // The "=" belongs to the comparison: an extra "PATH=/x" replaces "PATH=/bin" but leaves
        // "PATHS=1" alone.
        for (const std::string& other : extra)
            replaced = replaced || other.compare(0, name.size() + 1, name + "=") == 0;
        if (!replaced)
            entries.push_back(text);
    }
    entries.insert(entries.end(), extra.begin(), extra.end());
    return entries;
}

// The pointers lead into the strings of texts, which must stay alive and unchanged while they are
// used. execve finds the end of each list by the closing null.
std::vector<char*> Pointers(std::vector<std::string>& texts)
{
    std::vector<char*> pointers;
    for (std::string& text : texts)
        pointers.push_back(text.data());
    pointers.push_back(nullptr);
    return pointers;
}

}   // namespace

ChildProcess::ChildProcess(const std::string& program, const std::vector<std::string>& arguments,
                           const std::vector<std::string>& extraEnvironment)
{
    std::vector<std::string> argv = {program};
    argv.insert(argv.end(), arguments.begin(), arguments.end());
    std::vector<std::string> envp = Environment(extraEnvironment);
    std::vector<char*> argvPointers = Pointers(argv);
    std::vector<char*> envpPointers = Pointers(envp);

    int toChild[2];
    int fromChild[2];
    // Close-on-exec drops the original pipe ends in the new program, while the copies made by dup2
    // stay open. Otherwise the child would hold a write end of its own input and never see that
    // input end.
    if (pipe2(toChild, O_CLOEXEC) != 0)
        return;
    if (pipe2(fromChild, O_CLOEXEC) != 0) {
        close(toChild[0]);
        close(toChild[1]);
        return;
    }
    const pid_t pid = fork();
    if (pid == 0) {
        // Only async-signal-safe calls from here to exec.
        dup2(toChild[0], STDIN_FILENO);
        dup2(fromChild[1], STDOUT_FILENO);
        execve(program.c_str(), argvPointers.data(), envpPointers.data());
        // Reached only when execve fails. _exit skips the exit handlers and stream buffers copied
        // from the test, and Wait then answers 127 although Started was true.
        _exit(127);
    }
    // The parent gives up the child's ends; while it held the write end of the output, reading
    // would never meet the end of the stream.
    close(toChild[0]);
    close(fromChild[1]);
    input_ = toChild[1];
    output_ = fromChild[0];
    if (pid < 0) {
        CloseIfOpen(input_);
        CloseIfOpen(output_);
        return;
    }
    pid_ = pid;
}

ChildProcess::~ChildProcess()
{
    // A status of 0 or more means that Wait has already reaped the child, and its pid may by now
    // belong to another process.
    if (pid_ > 0 && status_ < 0) {
        CloseIfOpen(input_);
        int status = 0;
        // 0 means still running, and such a child is killed at once. Call Wait first to let it
        // finish by itself.
        if (waitpid(pid_, &status, WNOHANG) == 0) {
            kill(pid_, SIGKILL);
            waitpid(pid_, &status, 0);
        }
    }
    CloseIfOpen(input_);
    CloseIfOpen(output_);
}

bool ChildProcess::Send(const std::string& line)
{
    if (input_ < 0)
        return false;
    const std::string text = line + "\n";
    size_t written = 0;
    // write may accept only part of the text, so the loop goes on from the first byte not yet
    // written.
    while (written < text.size()) {
        const ssize_t n = write(input_, text.data() + written, text.size() - written);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return false;
        written += static_cast<size_t>(n);
    }
    return true;
}

bool ChildProcess::ReadLine(std::string& line, int timeoutMs)
{
    for (;;) {
        const size_t end = pending_.find('\n');
        if (end != std::string::npos) {
            line = pending_.substr(0, end);
            // Text after the line end stays for the next call: "ab\ncd" answers "ab" and keeps
            // "cd".
            pending_.erase(0, end + 1);
            return true;
        }
        if (output_ < 0)
            return false;
        pollfd ready = {output_, POLLIN, 0};
        const int polled = poll(&ready, 1, timeoutMs);
        if (polled < 0 && errno == EINTR)
            continue;
        if (polled <= 0)
            return false;
        char chunk[512];
        const ssize_t n = read(output_, chunk, sizeof chunk);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return false;
        pending_.append(chunk, static_cast<size_t>(n));
    }
}

int ChildProcess::Wait()
{
    if (pid_ <= 0)
        return -1;
    if (status_ >= 0)
        return status_;
    // A child that reads until its input ends would otherwise never exit, and the wait below would
    // not return.
    CloseIfOpen(input_);
    int status = 0;
    while (waitpid(pid_, &status, 0) < 0 && errno == EINTR) {
    }
    // Exit code 3 answers 3; a child ended by SIGKILL, signal 9, answers 137.
    status_ = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    return status_;
}

}   // namespace VexaTest
