#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace VexaSim {

class SimFx2Board;
class SimFx2Controller;

// What a Zelk camera's controller answers while the camera starts up, every answer queued as
// parallel-bus words, low byte first, with 0x5A in every high byte the protocol leaves unused
// (so that a parser reading the wrong byte is caught):
// - 50 00 p 00, the echo probe: one word whose low byte is the probe's answer; each probe (by
//   its place in the handshake's table) can instead stay silent or answer n wrong words;
// - 3E 00: three words, the flags (32 bits) and the serial (16 bits); silent for the first k;
// - 01 00, the information block: protocol low, protocol high, one word per character of the
//   description and a 0x5A00 word as its terminator, the manufacturer likewise, the capability
//   word, width + 1, height + 1, the pixel sizes x 100, the bin maxima, one spare word; it can
//   go silent after n words;
// - 2C 00, the application start: k words 'W', then a final byte ('I', another, or none).
// Attaches to a Zelk controller's responders; state behind the board's lock. The probe table
// is the simulator's own copy of the controller's firmware values.
class SimZelkStartup
{
public:
    static constexpr int Probes = 6;
    static constexpr uint8_t ProbeBytes[Probes] = {0x47, 0x62, 0x13, 0x35, 0x56, 0x78};
    static constexpr uint8_t Answers[Probes] = {0xB8, 0x9D, 0xEC, 0xCA, 0xA9, 0x87};
    static constexpr uint8_t Unused = 0x5A;

    struct Block
    {
        int protocol = 0x0203;
        std::string description = "Zelk Camera 29";
        std::string manufacturer = "Corvan";
        // Set to leave the description's terminator out (it then runs into what follows).
        bool unterminatedDescription = false;
        uint16_t capabilities = 0x0000;
        int width = 640;
        int height = 480;
        int xPixelSize = 740;   // x 100
        int yPixelSize = 740;
        int xBinMax = 4;
        int yBinMax = 4;
        // Words sent before it goes silent (-1: the whole block).
        int wordLimit = -1;
    };
    // A probe's behaviour: -1 contact, 0 silent, n > 0 that many wrong words.
    static constexpr int Contact = -1;
    static constexpr int Silent = 0;

    SimZelkStartup(SimFx2Board& board, SimFx2Controller& controller);

    // Use these under the board's lock (or before the camera starts).
    Block block;
    int probes[Probes] = {Contact, Contact, Contact, Contact, Contact, Contact};
    uint32_t flags = 5;
    int16_t serial = 12345;
    int identitySilences = 0;   // 3E requests left unanswered, from the first
    int appWaits = 1;   // 'W' words before the final byte
    int appFinal = 'I';   // -1: nothing after the waits

    int IdentityRequests() const { return identityRequests_; }
    std::vector<uint8_t> ProbesSeen() const { return probesSeen_; }
    // The block's words as they are sent (before any word limit).
    std::vector<uint16_t> BlockWords() const;

private:
    std::vector<uint8_t> Echo(uint8_t probe);
    std::vector<uint8_t> Identity();
    std::vector<uint8_t> Information() const;
    std::vector<uint8_t> AppStart() const;

    int identityRequests_ = 0;
    std::vector<uint8_t> probesSeen_;
};

}   // namespace VexaSim
