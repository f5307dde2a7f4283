#pragma once

#include <chrono>
#include <cstdint>
#include <string>
#include <vector>

namespace VexaSim {

// What the simulated remote service records. Connections are numbered from 1 in the order
// the service accepted them.

struct SimRemoteRequest
{
    int connection = 0;
    std::chrono::steady_clock::time_point arrival;
    int classId = 0;
    int methodId = 0;
    std::vector<uint8_t> payload;
    std::vector<uint8_t> raw;   // the whole frame, "#" to "\n"
    bool handled = false;       // answered by the device-count poll or a handler
};

struct SimRemoteViolation
{
    int connection = 0;
    long long offset = 0;       // stream offset of the first byte
    std::vector<uint8_t> bytes; // the offending bytes and those skipped up to the next "#"
    std::string reason;         // "garbage", "class id", "method id", "length" or "footer"
};

// One reply (or scripted bytes in its place) as it left the service; a reply sent in pieces
// counts once, when its last piece went.
struct SimRemoteReply
{
    int connection = 0;
    int methodId = 0;
    std::chrono::steady_clock::time_point sent;
    size_t bytes = 0;
};

enum class SimRemoteEventKind { Accepted, PeerClosed, Removed };

struct SimRemoteEvent
{
    int connection = 0;
    SimRemoteEventKind kind = SimRemoteEventKind::Accepted;
    std::chrono::steady_clock::time_point time;
};

} // namespace VexaSim
