#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace VexaSim {

// What one of the bridge's functions makes of a command: the in-length answer bytes of its
// reply (the bridge pads or cuts them to in-length), or a stalled reply (the host's reply read
// ends with LIBUSB_ERROR_PIPE), the bridge's only way of telling the host that a function
// failed.
struct SimFx2Answer
{
    bool stall = false;
    std::vector<uint8_t> bytes;

    static SimFx2Answer Stall() { return {true, {}}; }
    static SimFx2Answer Bytes(std::vector<uint8_t> bytes) { return {false, std::move(bytes)}; }
};

struct SimBridgeCommand;

// One line for messages: the header fields and the time-out.
std::string DescribeCommand(const SimBridgeCommand& command);

// Where the bridge's functions report protocol errors of the host.
using SimFx2ViolationSink = std::function<void(const std::string& reason)>;

} // namespace VexaSim
