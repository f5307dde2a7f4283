/*
 * Resolves a host and port through getaddrinfo and keeps the resulting linked list until the next
 * Resolve or destruction, both of which release it through Free.
 */
#include "platform/net/AddressList.h"

#include <cstdio>
#include <netinet/in.h>
#include <sys/socket.h>

namespace VexaCore::Platform {

AddressList::~AddressList()
{
    Free();
}

int AddressList::Resolve(const char* host, int port, int family)
{
    // The old list goes first, so a failure below leaves the object empty, and pointers from an
    // earlier First() become invalid.
    Free();
    if (host == nullptr || host[0] == '\0')
        return EAI_NONAME;
    char service[16];
    std::snprintf(service, sizeof service, "%d", port);
    addrinfo hints{};
    hints.ai_family = family;
    hints.ai_socktype = SOCK_STREAM;
    hints.ai_protocol = IPPROTO_TCP;
    addrinfo* found = nullptr;
    int result = getaddrinfo(host, service, &hints, &found);
    if (result == 0)
        list_ = found;
    return result;
}

int AddressList::Count() const
{
    int count = 0;
    for (const addrinfo* entry = list_; entry != nullptr; entry = entry->ai_next)
        ++count;
    return count;
}

void AddressList::Free()
{
    if (list_ != nullptr)
        freeaddrinfo(list_);
    list_ = nullptr;
}

} // namespace VexaCore::Platform
