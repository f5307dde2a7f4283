#pragma once

namespace VexaCore {

// The echo handshake with which a Zelk camera's controller shows it is listening: command 0x50
// with a probe byte answers that probe's answer byte in the low half of one bus word. The values
// belong to the controller's firmware.
struct ZelkEchoHandshake
{
    static constexpr int Probes = 6;
    static constexpr unsigned char ProbeBytes[Probes] = {0x47, 0x62, 0x13, 0x35, 0x56, 0x78};
    static constexpr unsigned char Answers[Probes] = {0xB8, 0x9D, 0xEC, 0xCA, 0xA9, 0x87};
};

}   // namespace VexaCore
