#pragma once

namespace VexaCore {

// The echo handshake with which a Vym camera's controller shows it is listening: command 0x11
// with a probe byte answers that probe's answer byte. The values belong to the controller's
// firmware.
struct VymEchoHandshake
{
    static constexpr int Probes = 6;
    static constexpr unsigned char ProbeBytes[Probes] = {0x3A, 0x5C, 0x71, 0x19, 0x2B, 0x4E};
    static constexpr unsigned char Answers[Probes] = {0xC5, 0xA3, 0x8E, 0xE6, 0xD4, 0xB1};
};

}   // namespace VexaCore
