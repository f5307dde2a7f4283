/*
 * Answers device commands from a script instead of hardware. Each slot passes its name and numbers
 * to script_ and turns the answer into its own result: the ok flag alone for plain sends, or bytes
 * delivered through Read and ReadWord. Reply queues answers under a slot's name, which must be
 * spelled as the slot spells it. Slots that use several answers make one Call and draw the others
 * with Next.
 */
#include "support/devices/FakeCommandDevice.h"

#include <algorithm>

namespace VexaTest {

namespace {

constexpr int SerialExchangeBytes = 8;
constexpr int MaxPollBytes = 4;

// A raw frame: a count byte and the bytes it counts.
WireBytes RawBytes(const unsigned char* raw)
{
    // The count byte does not count itself: 02 10 20 is taken as three bytes. The caller's array
    // must therefore hold raw[0] + 1 bytes; a null frame gives none.
    return raw == nullptr ? WireBytes() : WireBytes(raw, raw + 1 + raw[0]);
}

}   // namespace

FakeCommandDevice::FakeCommandDevice(CallJournal* journal, std::string label)
    : script_(journal, std::move(label))
{}

void FakeCommandDevice::Reply(const std::string& op, WireBytes bytes, bool ok)
{
    script_.Push(op, FakeAnswer::Reply(std::move(bytes), ok));
}

bool FakeCommandDevice::Read(const FakeAnswer& reply, unsigned char* buffer, int n)
{
    const int came = CopyReply(reply.bytes, buffer, n);
    // A short reply fails even when it is marked ok: 3 scripted bytes for an n of 4 give false. A
    // negative n is compared as 0.
    return reply.ok && came == std::max(n, 0);
}

bool FakeCommandDevice::ReadWord(const FakeAnswer& reply, int* out)
{
    unsigned char word[2] = {};
    if (!Read(reply, word, 2))
        return false;
    // The low byte comes first: 34 12 gives 52 + 256 x 18 = 4660. out may be null and is written
    // only when both bytes came.
    if (out != nullptr)
        *out = word[0] + 256 * word[1];
    return true;
}

bool FakeCommandDevice::SendCommandRead(int command, unsigned char* buffer, int n, int waitMs)
{
    return Read(script_.Call("SendCommandRead", {command, n, waitMs}), buffer, n);
}

bool FakeCommandDevice::SendCommand(int command)
{
    return script_.Call("SendCommand", {command}).ok;
}

bool FakeCommandDevice::SendCommandByte(int command, int byte)
{
    return script_.Call("SendCommandByte", {command, byte}).ok;
}

bool FakeCommandDevice::SendCommandWordRead(int command, int word, unsigned char* buffer, int n,
                                            int waitMs)
{
    return Read(script_.Call("SendCommandWordRead", {command, word, n, waitMs}), buffer, n);
}

bool FakeCommandDevice::SendCommandWord(int command, int word)
{
    return script_.Call("SendCommandWord", {command, word}).ok;
}

bool FakeCommandDevice::SendCommandWordSwap(int command, int word)
{
    return script_.Call("SendCommandWordSwap", {command, word}).ok;
}

bool FakeCommandDevice::SendCommandInt(int command, int value)
{
    return script_.Call("SendCommandInt", {command, value}).ok;
}

bool FakeCommandDevice::SendCommandRawRead(int command, const unsigned char* raw,
                                           unsigned char* buffer, int n, int waitMs)
{
    return Read(script_.Call("SendCommandRawRead", {command, n, waitMs}, RawBytes(raw)), buffer, n);
}

bool FakeCommandDevice::SendCommandRaw(int command, const unsigned char* raw)
{
    return script_.Call("SendCommandRaw", {command}, RawBytes(raw)).ok;
}

bool FakeCommandDevice::SendCommandBuffer()
{
    return script_.Call("SendCommandBuffer").ok;
}

bool FakeCommandDevice::SendSerialExchange(int address, const unsigned char* exchange)
{
    return script_.Call("SendSerialExchange", {address}, BytesOf(exchange, SerialExchangeBytes)).ok;
}

bool FakeCommandDevice::SendCommandReadWord(int command, int* out, int waitMs)
{
    return ReadWord(script_.Call("SendCommandReadWord", {command, waitMs}), out);
}

bool FakeCommandDevice::SendCommandReadTwoWords(int command, int* out1, int* out2, int waitMs)
{
    if (!ReadWord(script_.Call("SendCommandReadTwoWords", {command, waitMs}), out1))
        return false;
    // If this second word fails, out1 already holds the first one while out2 is untouched.
    return ReadWord(script_.Next("SendCommandReadTwoWords"), out2);
}

bool FakeCommandDevice::SendCommandRead(int command, char* buffer, int n, int waitMs)
{
    // The cast selects the unsigned char overload; without it the call would resolve to this
    // method again and recurse.
    return SendCommandRead(command, reinterpret_cast<unsigned char*>(buffer), n, waitMs);
}

bool FakeCommandDevice::ReadResponse(unsigned char* buffer, int n)
{
    return Read(script_.Call("ReadResponse", {n}), buffer, n);
}

bool FakeCommandDevice::SendCommandBytePoll(int command, int byte, uint32_t expected, int tries,
                                            int n, int waitMs)
{
    const std::string op = "SendCommandBytePoll";
    // Called ahead of the checks, so a poll with a refused n or with no tries is journaled as
    // well.
    FakeAnswer reply = script_.Call(op, {command, byte, expected, tries, n, waitMs});
    // More than four bytes would fit neither answer nor the 32-bit value.
    if (n < 0 || n > MaxPollBytes)
        return false;
    for (int i = 0; i < tries; ++i) {
        // The first try uses the answer from Call, so 3 tries draw at most 2 more.
        if (i > 0)
            reply = script_.Next(op);
        unsigned char answer[MaxPollBytes] = {};
        if (Read(reply, answer, n)) {
            // With n of 2, the bytes 34 12 give 0x1234, as the others stay zero. The top byte is
            // widened before its shift because 80 and above would not fit a signed int.
            const uint32_t value = answer[0] | answer[1] << 8 | answer[2] << 16 |
                static_cast<uint32_t>(answer[3]) << 24;
            if (value == expected)
                return true;
        }
    }
    return false;
}

bool FakeCommandDevice::SendCommandReadUSB(int command, unsigned char* buffer, int n,
                                           int* countRead, int waitMs)
{
    // Unlike Read, a short transfer is no failure here: 3 bytes for an n of 8 answer the reply's
    // ok, with 3 in countRead.
    const FakeAnswer reply = script_.Call("SendCommandReadUSB", {command, n, waitMs});
    const int came = CopyReply(reply.bytes, buffer, n);
    if (countRead != nullptr)
        *countRead = came;
    return reply.ok;
}

}   // namespace VexaTest
