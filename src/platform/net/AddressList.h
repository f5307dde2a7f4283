#pragma once

#include <netdb.h>

#include "VexaExport.h"

namespace VexaCore::Platform {

// The addresses of a host name for a TCP port, from getaddrinfo with TCP hints
// (SOCK_STREAM, IPPROTO_TCP). Owns the list and frees it on destruction.
class VEXA_API AddressList
{
public:
    AddressList() = default;
    ~AddressList();
    AddressList(const AddressList&) = delete;
    AddressList& operator=(const AddressList&) = delete;

    // Replaces the list by the addresses of host (numeric or a name) and port for family
    // (AF_INET, AF_INET6 or AF_UNSPEC). Answers the getaddrinfo code: 0 on success. A null or
    // empty host resolves nothing (EAI_NONAME): the system never means "this machine" by it.
    int Resolve(const char* host, int port, int family);

    // The first address, null when there is none; walk on with ai_next.
    const addrinfo* First() const { return list_; }
    int Count() const;

private:
    void Free();

    addrinfo* list_ = nullptr;
};

} // namespace VexaCore::Platform
