#pragma once

#include <chrono>
#include <cstdint>
#include <string>
#include <vector>

namespace VexaCore {

// What the simulated remote service records. Connections are numbered from 1 in the order
// the service accepted them.

struct SimulatedRemoteRequest
{
    int connection = 0;
    std::chrono::steady_clock::time_point arrival;
    int classId = 0;
    int methodId = 0;
    std::vector<uint8_t> payload;
    std::vector<uint8_t> raw;   // the whole frame, "#" to "\n"
    bool handled = false;       // answered by the device-count poll or a handler
};

struct SimulatedRemoteViolation
{
    int connection = 0;
    long long offset = 0;       // stream offset of the first byte
    std::vector<uint8_t> bytes; // the offending bytes and those skipped up to the next "#"
    std::string reason;         // "garbage", "class id", "method id", "length" or "footer"
};

enum class SimulatedRemoteEventKind { Accepted, PeerClosed, Removed };

struct SimulatedRemoteEvent
{
    int connection = 0;
    SimulatedRemoteEventKind kind = SimulatedRemoteEventKind::Accepted;
    std::chrono::steady_clock::time_point time;
};

} // namespace VexaCore
