/*
 * Answers four startup commands on the parallel transport with scripted replies. Each reply is
 * built from 16-bit words that PushWord splits into bytes, with text carried one character per
 * word. The script fields are read when a command arrives, so a change shows in the next reply.
 * Echo and Identity also keep a record of what was asked.
 */
#include "sim/usb/SimZelkStartup.h"

#include "sim/usb/SimFx2Board.h"
#include "sim/usb/SimFx2Controller.h"

namespace VexaSim {

namespace {
constexpr int EchoCommand = 0x50;
constexpr int InformationCommand = 0x01;
constexpr int AppInitCommand = 0x2C;
constexpr int IdentityCommand = 0x3E;

void PushWord(std::vector<uint8_t>& bytes, uint16_t word)
{
    // Low byte first: 0x1234 goes out as 0x34, 0x12.
    bytes.push_back(static_cast<uint8_t>(word & 0xFF));
    bytes.push_back(static_cast<uint8_t>(word >> 8));
}

uint16_t Character(uint8_t c)
{
    // The character takes the low byte, so it is sent ahead of the Unused filler.
    return static_cast<uint16_t>(SimZelkStartup::Unused << 8 | c);
}
}   // namespace

SimZelkStartup::SimZelkStartup(SimFx2Board& board, SimFx2Controller& controller)
{
    // One hold of the lock covers all four registrations, so no other holder sees half the set.
    // The handlers capture this object, which must stay in place while the controller can call
    // them.
    board.Locked([&] {
        controller.Serve(SimFx2Transport::Parallel, EchoCommand,
                         [this](const SimFx2CameraCommand& c) {
                             // A command without arguments counts as probe 0, which avoids
                             // indexing an empty vector.
                             return Echo(c.arguments.empty() ? 0 : c.arguments[0]);
                         });
        controller.Serve(SimFx2Transport::Parallel, IdentityCommand,
                         [this](const SimFx2CameraCommand&) { return Identity(); });
        controller.Serve(SimFx2Transport::Parallel, InformationCommand,
                         [this](const SimFx2CameraCommand&) { return Information(); });
        controller.Serve(SimFx2Transport::Parallel, AppInitCommand,
                         [this](const SimFx2CameraCommand&) { return AppStart(); });
    });
}

std::vector<uint8_t> SimZelkStartup::Echo(uint8_t probe)
{
    // Recorded before the lookup, so unknown probes are kept too.
    probesSeen_.push_back(probe);
    std::vector<uint8_t> bytes;
    for (int i = 0; i < Probes; ++i) {
        if (ProbeBytes[i] != probe)
            continue;
        if (probes[i] == Contact)
            PushWord(bytes, Character(Answers[i]));
        // A positive entry is the number of wrong words to send, each holding the answer with its
        // bits flipped: 0x41 becomes 0xBE. The loop adds nothing for zero or a negative entry.
        for (int n = 0; n < probes[i]; ++n)
            PushWord(bytes, Character(static_cast<uint8_t>(~Answers[i])));
        return bytes;
    }
    return bytes;   // an unknown probe gets nothing
}

std::vector<uint8_t> SimZelkStartup::Identity()
{
    ++identityRequests_;
    // The request is counted first, so with identitySilences at 2 the first two get an empty reply
    // and the third is answered.
    if (identityRequests_ <= identitySilences)
        return {};
    std::vector<uint8_t> bytes;
    // Low half first: flags of 0x00012345 give the words 0x2345 and 0x0001, followed by the low 16
    // bits of the serial.
    PushWord(bytes, static_cast<uint16_t>(flags & 0xFFFF));
    PushWord(bytes, static_cast<uint16_t>(flags >> 16));
    PushWord(bytes, static_cast<uint16_t>(serial));
    return bytes;
}

std::vector<uint16_t> SimZelkStartup::BlockWords() const
{
    std::vector<uint16_t> words;
    words.push_back(Character(static_cast<uint8_t>(block.protocol & 0xFF)));
    words.push_back(Character(static_cast<uint8_t>(block.protocol >> 8)));
    for (char c : block.description)
        words.push_back(Character(static_cast<uint8_t>(c)));
    // Without this zero word, a reader looking for the end of the description runs on into the
    // manufacturer's text.
    if (!block.unterminatedDescription)
        words.push_back(Character(0));
    for (char c : block.manufacturer)
        words.push_back(Character(static_cast<uint8_t>(c)));
    words.push_back(Character(0));
    words.push_back(block.capabilities);
    // Sizes go out one larger than stored: a width of 99 is sent as 100.
    words.push_back(static_cast<uint16_t>(block.width + 1));
    words.push_back(static_cast<uint16_t>(block.height + 1));
    words.push_back(static_cast<uint16_t>(block.xPixelSize));
    words.push_back(static_cast<uint16_t>(block.yPixelSize));
    words.push_back(static_cast<uint16_t>(block.xBinMax));
    words.push_back(static_cast<uint16_t>(block.yBinMax));
    words.push_back(0x5A5A);   // spare
    return words;
}

std::vector<uint8_t> SimZelkStartup::Information() const
{
    std::vector<uint16_t> words = BlockWords();
    // The size test keeps resize from padding a short block with zeros. A limit of 5 gives ten
    // bytes, 0 gives an empty reply, and a negative limit sends the whole block.
    if (block.wordLimit >= 0 && static_cast<size_t>(block.wordLimit) < words.size())
        words.resize(static_cast<size_t>(block.wordLimit));
    std::vector<uint8_t> bytes;
    for (uint16_t word : words)
        PushWord(bytes, word);
    return bytes;
}

std::vector<uint8_t> SimZelkStartup::AppStart() const
{
    std::vector<uint8_t> bytes;
    // With appWaits at 2, two 'W' words precede the final one. A negative appFinal leaves the
    // final word out, so no waits and no final word make an empty reply.
    for (int i = 0; i < appWaits; ++i)
        PushWord(bytes, Character('W'));
    if (appFinal >= 0)
        PushWord(bytes, Character(static_cast<uint8_t>(appFinal)));
    return bytes;
}

}   // namespace VexaSim
