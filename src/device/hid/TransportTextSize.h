#pragma once

namespace VexaCore {

// The text buffers of the HID and FTDI transports. Callers (the managers and the wheel code)
// hand 100-character buffers for names, serials and hardware IDs; a device keeps its name and
// serial in fields of 49 characters. Every copy into either is bounded and terminated, so a
// longer text is cut, never written past its buffer.
struct TransportTextSize
{
    static constexpr int Caller = 100;
    static constexpr int Field = 50;   // 49 characters and the terminator
};

} // namespace VexaCore
