#include "support/common/OpenDescriptors.h"

#include <csignal>
#include <cstdlib>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <unistd.h>

namespace VexaTest {

namespace {

template <class Visit>
void ForEachDescriptor(Visit visit)
{
    DIR* folder = opendir("/proc/self/fd");
    if (folder == nullptr)
        return;
    int own = dirfd(folder);
    while (dirent* entry = readdir(folder)) {
        if (entry->d_name[0] == '.')
            continue;
        int fd = std::atoi(entry->d_name);
        if (fd != own)
            visit(fd);
    }
    closedir(folder);
}

bool IsSocket(int fd)
{
    char path[64];
    char target[256];
    std::snprintf(path, sizeof path, "/proc/self/fd/%d", fd);
    ssize_t length = readlink(path, target, sizeof target - 1);
    if (length <= 0)
        return false;
    target[length] = '\0';
    return std::strncmp(target, "socket:", 7) == 0;
}

} // namespace

int CountOpenDescriptors()
{
    int count = 0;
    ForEachDescriptor([&](int) { ++count; });
    return count;
}

std::vector<int> OpenSockets()
{
    std::vector<int> sockets;
    ForEachDescriptor([&](int fd) {
        if (IsSocket(fd))
            sockets.push_back(fd);
    });
    return sockets;
}

std::vector<int> SocketsWithoutCloseOnExec()
{
    std::vector<int> missing;
    for (int fd : OpenSockets()) {
        int flags = fcntl(fd, F_GETFD);
        if (flags >= 0 && (flags & FD_CLOEXEC) == 0)
            missing.push_back(fd);
    }
    return missing;
}

bool SigpipeIsDefault()
{
    struct sigaction current{};
    if (sigaction(SIGPIPE, nullptr, &current) != 0)
        return false;
    return (current.sa_flags & SA_SIGINFO) == 0 && current.sa_handler == SIG_DFL;
}

} // namespace VexaTest
