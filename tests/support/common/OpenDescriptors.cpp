/*
 * Walks /proc/self/fd and reads each descriptor's link to learn what it refers to. Counting,
 * socket filtering and snapshots all go through that one walk, ForEachDescriptor. A leak check
 * compares two snapshots, and the added entries become text, with socket inodes looked up in the
 * kernel's TCP tables. Other threads are not held off meanwhile, so a descriptor may close between
 * being listed and being read.
 */
#include "support/common/OpenDescriptors.h"

#include <csignal>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>

#include <arpa/inet.h>
#include <dirent.h>
#include <fcntl.h>
#include <unistd.h>

#include "support/common/Eventually.h"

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
        // Skips "." and "..", which atoi would turn into descriptor 0.
        if (entry->d_name[0] == '.')
            continue;
        int fd = std::atoi(entry->d_name);
        if (fd != own)
            visit(fd);
    }
    closedir(folder);
}

std::string LinkTarget(int fd)
{
    char path[64];
    char target[4096];
    std::snprintf(path, sizeof path, "/proc/self/fd/%d", fd);
    // readlink writes no terminating zero, so the text is built from the returned length. A
    // descriptor that closed since it was listed gives an empty text.
    ssize_t length = readlink(path, target, sizeof target - 1);
    if (length <= 0)
        return {};
    return std::string(target, static_cast<size_t>(length));
}

bool IsSocket(int fd)
{
    return LinkTarget(fd).rfind("socket:", 0) == 0;
}

const char* TcpStateName(unsigned state)
{
    // Indexed by the kernel's state number, which the tables print in hex: 01 is ESTABLISHED, 0A
    // is entry 10, LISTEN.
    static const char* const names[] = {
        "?",     "ESTABLISHED", "SYN_SENT", "SYN_RECV", "FIN_WAIT1", "FIN_WAIT2",   "TIME_WAIT",
        "CLOSE", "CLOSE_WAIT",  "LAST_ACK", "LISTEN",   "CLOSING",   "NEW_SYN_RECV"};
    return state < sizeof names / sizeof names[0] ? names[state] : "?";
}

// "0100007F:9C40" (tcp) or 32 hex digits and a port (tcp6): the kernel prints each 32-bit word
// of the address in host order.
std::string EndText(const std::string& end, bool six)
{
    const size_t colon = end.find(':');
    if (colon == std::string::npos)
        return end;
    const std::string address = end.substr(0, colon);
    const unsigned long port = std::strtoul(end.c_str() + colon + 1, nullptr, 16);
    const size_t words = six ? 4 : 1;
    // Eight hex digits per word are required, so the part of bytes that inet_ntop reads is filled
    // completely; an end of another shape is returned as it came.
    if (address.size() != words * 8)
        return end;
    uint8_t bytes[16];
    for (size_t word = 0; word < words; ++word) {
        const uint32_t value =
            static_cast<uint32_t>(std::strtoul(address.substr(word * 8, 8).c_str(), nullptr, 16));
        std::memcpy(bytes + word * 4, &value, sizeof value);
    }
    char text[INET6_ADDRSTRLEN];
    if (inet_ntop(six ? AF_INET6 : AF_INET, bytes, text, sizeof text) == nullptr)
        return end;
    std::ostringstream out;
    if (six)
        out << '[' << text << "]:" << port;
    else
        out << text << ':' << port;
    return out.str();
}

// The TCP ends and state of the socket with this inode, from /proc/net/tcp and tcp6; empty when
// neither lists it (a socket of another family, or a connection that was reset).
std::string TcpDescription(const std::string& inode)
{
    for (const char* table : {"/proc/net/tcp", "/proc/net/tcp6"}) {
        std::ifstream lines(table);
        std::string line;
        std::getline(lines, line);   // the column titles
        while (std::getline(lines, line)) {
            std::istringstream fields(line);
            std::string slot, local, remote, state, queues, timer, retransmits, uid, timeout, node;
            // The inode is the tenth field when split at blanks: the two queue sizes are joined by
            // a colon and count as one field, and so do the timer's two numbers.
            fields >> slot >> local >> remote >> state >> queues >> timer >> retransmits >> uid >>
                timeout >> node;
            if (node != inode)
                continue;
            const bool six = std::strcmp(table, "/proc/net/tcp6") == 0;
            const unsigned code = static_cast<unsigned>(std::strtoul(state.c_str(), nullptr, 16));
            return std::string(six ? "tcp6 " : "tcp ") + EndText(local, six) + " -> " +
                EndText(remote, six) + " " + TcpStateName(code);
        }
    }
    return {};
}

std::string DescribeTarget(const std::string& target)
{
    if (target.rfind("socket:[", 0) != 0)
        return target;
    // The prefix takes 8 characters and the closing bracket one more: "socket:[12345]" has 14, so
    // 5 are taken from position 8, "12345".
    const std::string inode = target.substr(8, target.size() - 9);
    const std::string tcp = TcpDescription(inode);
    return tcp.empty() ? target + " (no TCP entry: another family, or a connection reset)"
                       : target + " " + tcp;
}

}   // namespace

int CountOpenDescriptors()
{
    int count = 0;
    ForEachDescriptor([&](int) { ++count; });
    return count;
}

bool DescriptorsSettleAtMost(int limit, int timeoutMs)
{
    // Each attempt scans afresh, so descriptors closed by other threads since the last look are no
    // longer counted.
    return Eventually([limit] { return CountOpenDescriptors() <= limit; }, timeoutMs);
}

std::map<int, std::string> OpenDescriptorTargets()
{
    std::map<int, std::string> targets;
    ForEachDescriptor([&](int fd) { targets[fd] = LinkTarget(fd); });
    return targets;
}

std::string DescribeAddedDescriptors(const std::map<int, std::string>& before,
                                     const std::map<int, std::string>& now)
{
    std::ostringstream out;
    for (const auto& [fd, target] : now) {
        const auto found = before.find(fd);
        if (found != before.end() && found->second == target)
            continue;
        out << "fd " << fd << ": " << DescribeTarget(target) << '\n';
    }
    return out.str();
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
        // A descriptor closed since the scan makes fcntl return -1 and is left out rather than
        // reported as lacking the flag.
        int flags = fcntl(fd, F_GETFD);
        if (flags >= 0 && (flags & FD_CLOEXEC) == 0)
            missing.push_back(fd);
    }
    return missing;
}

bool SigpipeIsDefault()
{
    struct sigaction current
    {};
    // With a null new action the call only queries, so the check leaves the handler as it is.
    if (sigaction(SIGPIPE, nullptr, &current) != 0)
        return false;
    // sa_handler may share storage with sa_sigaction and means something only while SA_SIGINFO is
    // clear, hence the order of the two tests.
    return (current.sa_flags & SA_SIGINFO) == 0 && current.sa_handler == SIG_DFL;
}

}   // namespace VexaTest
