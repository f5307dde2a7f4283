#pragma once

#include <atomic>
#include <cstdint>

#include "VexaExport.h"

namespace VexaCore {

// Numbers bridge commands: every command of every device and thread takes the next value, and
// the header carries its low byte, so the numbers wrap after 255. App() serves the libusb
// device layer; the exported USB layer keeps a counter of its own.
class VEXA_API BridgeSequenceCounter
{
public:
    constexpr BridgeSequenceCounter() = default;
    BridgeSequenceCounter(const BridgeSequenceCounter&) = delete;
    BridgeSequenceCounter& operator=(const BridgeSequenceCounter&) = delete;

    // The current value as the header carries it; then one more.
    uint8_t Next() { return static_cast<uint8_t>(value_.fetch_add(1)); }
    // The value the next command takes.
    uint32_t Value() const { return value_.load(); }

    // The counter of the libusb device layer, 0 at load.
    static BridgeSequenceCounter& App();

private:
    std::atomic<uint32_t> value_{0};
};

} // namespace VexaCore
