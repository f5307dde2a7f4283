/*
 * Talks to the camera over SPI by building one frame per operation: the prefix, a head of caller
 * bytes, then zeros that clock the answer in. The command methods differ in how they form the head
 * and all end in Exchange, while Read skips the framing. Sync checks the link with two word
 * commands on a process-wide counter and pulses the reset pin between its two attempts.
 */
#include "device/fx2/SciCamDevice.h"

#include <atomic>
#include <climits>
#include <cstring>
#include <vector>

#include "core/diagnostics/MessageBoxHelper.h"
#include "core/threading/ThreadSleeper.h"
#include "device/fx2/IFX2Device.h"
#include "device/fx2/ISPIDevice.h"

namespace VexaCore {

namespace {
constexpr unsigned char kPrefix[] = {0x43, 0x4D, 0x44};  // "CMD"
constexpr int kPrefixLength = sizeof kPrefix;
constexpr int kEchoOpcode = 253;      // answers the word
constexpr int kIncrementOpcode = 80;  // answers the word + 1
constexpr int kResetPin = 0;
constexpr int kPulseMs = 5;
constexpr const char* kSyncFailedText = "Camera communication handshake failed.";
constexpr const char* kCaption = "Corvan DLL";

std::atomic<uint32_t> g_handshake{SciCamDevice::FirstHandshake};
} // namespace

SciCamDevice::SciCamDevice(ISPIDevice* spi, IFX2Device* fx2) : spi_(spi), fx2_(fx2)
{
}

uint32_t SciCamDevice::HandshakeCounter()
{
    return g_handshake.load();
}

void SciCamDevice::SetHandshakeCounter(uint32_t value)
{
    g_handshake.store(value);
}

bool SciCamDevice::Exchange(const unsigned char* head, int headLength, unsigned char* answer,
                            int64_t answerLength)
{
    // A null head is accepted when its length is zero, and a null answer later on just drops the
    // reply.
    if (headLength < 0 || answerLength < 0 || (headLength > 0 && head == nullptr))
        return false;
    // The sum is done in 64 bits because an unsigned answer length can exceed an int, and Transfer
    // takes an int. ReadWord, for example, has a head of 3 and an answer of 2, so its frame is 3 +
    // 3 + 2 = 8 bytes.
    const int64_t size = kPrefixLength + headLength + answerLength;
    if (size > INT_MAX)
        return false;

    std::vector<unsigned char> frame(static_cast<size_t>(size), 0);
    std::memcpy(frame.data(), kPrefix, kPrefixLength);
    if (headLength > 0)
        std::memcpy(frame.data() + kPrefixLength, head, static_cast<size_t>(headLength));
    // The frame is both source and destination, so received bytes replace the sent ones in place.
    if (!spi_->Transfer(frame.data(), frame.data(), static_cast<int>(size)))
        return false;
    // What came in under the prefix and head is skipped. In the 8-byte example the answer starts
    // at offset 6.
    if (answer != nullptr && answerLength > 0)
        std::memcpy(answer, frame.data() + kPrefixLength + headLength,
                    static_cast<size_t>(answerLength));
    return true;
}

bool SciCamDevice::Command(int opcode, const unsigned char* payload, int payloadLength,
                           unsigned char* answer, int answerLength)
{
    // The upper limit leaves room for the opcode byte in front of the payload.
    if (payloadLength < 0 || (payloadLength > 0 && payload == nullptr) ||
        payloadLength > INT_MAX - 1)
        return false;
    std::vector<unsigned char> head(static_cast<size_t>(payloadLength) + 1);
    head[0] = static_cast<unsigned char>(opcode);
    if (payloadLength > 0)
        std::memcpy(head.data() + 1, payload, static_cast<size_t>(payloadLength));
    return Exchange(head.data(), payloadLength + 1, answer, answerLength);
}

bool SciCamDevice::CommandRaw(const unsigned char* bytes, int length, unsigned char* answer,
                              unsigned int answerLength)
{
    // The caller's bytes are the whole head, so no opcode is added here.
    return Exchange(bytes, length, answer, answerLength);
}

bool SciCamDevice::CommandRead(int opcode, unsigned char* answer, unsigned int length)
{
    const auto op = static_cast<unsigned char>(opcode);
    return Exchange(&op, 1, answer, length);
}

bool SciCamDevice::SendCommand(int opcode)
{
    const auto op = static_cast<unsigned char>(opcode);
    return Exchange(&op, 1, nullptr, 0);
}

bool SciCamDevice::SendCommandWord(int opcode, int word)
{
    // The word goes high byte first and its upper 16 bits are dropped: 0x1234 travels as 0x12,
    // 0x34.
    const unsigned char head[] = {static_cast<unsigned char>(opcode),
                                  static_cast<unsigned char>(word >> 8),
                                  static_cast<unsigned char>(word)};
    return Exchange(head, sizeof head, nullptr, 0);
}

bool SciCamDevice::Read(unsigned char* buffer, unsigned int length)
{
    if (length > INT_MAX)
        return false;
    return spi_->Transfer(nullptr, buffer, static_cast<int>(length));
}

bool SciCamDevice::ReadWord(int opcode, int word, int* answer)
{
    const unsigned char payload[] = {static_cast<unsigned char>(word >> 8),
                                     static_cast<unsigned char>(word)};
    // A local reply keeps the caller's value unchanged when the command fails.
    unsigned char reply[2] = {};
    if (!Command(opcode, payload, sizeof payload, reply, sizeof reply))
        return false;
    // High byte first again: 0x01, 0x02 gives 258.
    if (answer != nullptr)
        *answer = reply[0] * 256 + reply[1];
    return true;
}

bool SciCamDevice::Handshake(uint32_t c)
{
    int echo = -1;
    int next = -1;
    // The second command is sent only after a correct echo. For c = 0x0100 the answers must be 256
    // and 257; for a low word of 0xFFFF they must be 65535 and 0.
    return ReadWord(kEchoOpcode, static_cast<int>(c & 0xFFFF), &echo) &&
           echo == static_cast<int>(c & 0xFFFF) &&
           ReadWord(kIncrementOpcode, static_cast<int>(c & 0xFFFF), &next) &&
           next == static_cast<int>((c + 1) & 0xFFFF);
}

bool SciCamDevice::Sync(bool showMessage)
{
    // Both attempts use this one snapshot, and the counter moves only after a success.
    const uint32_t c = g_handshake.load();
    if (Handshake(c)) {
        g_handshake.fetch_add(1);
        return true;
    }

    // Pulse the camera's reset pin, then try once more.
    if (fx2_->SetBit(kResetPin, true))
        ThreadSleeper::SleepMS(kPulseMs);
    // The pin is driven low even if raising it failed, and each wait follows only a write that
    // worked.
    if (fx2_->SetBit(kResetPin, false))
        ThreadSleeper::SleepMS(kPulseMs);
    if (Handshake(c)) {
        g_handshake.fetch_add(1);
        return true;
    }

    if (showMessage)
        MessageBoxHelper::App.ShowMessageBoxOK(kSyncFailedText, kCaption, false);
    return false;
}

} // namespace VexaCore
