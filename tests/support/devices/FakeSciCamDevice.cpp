/*
 * Plays a command channel by turning each operation into one script call. Operations that deliver
 * bytes hand the chosen reply to Answer, ReadWord takes its number from the reply's result, and
 * the others pass on only the verdict.
 */
#include "support/devices/FakeSciCamDevice.h"

#include <cstring>

namespace VexaTest {

FakeSciCamDevice::FakeSciCamDevice(CallJournal* journal, std::string label)
    : script_(journal, std::move(label))
{}

// Clearing first means a short reply leaves zeros, not old data, in the tail. The copied count is
// ignored, so 1 byte for a length of 3 still succeeds, and a failed reply also overwrites the
// buffer. A null or empty buffer is skipped without changing the verdict.
bool FakeSciCamDevice::Answer(const FakeAnswer& reply, unsigned char* answer, int length)
{
    if (answer != nullptr && length > 0) {
        std::memset(answer, 0, static_cast<size_t>(length));
        CopyReply(reply.bytes, answer, length);
    }
    return reply.ok;
}

bool FakeSciCamDevice::Command(int opcode, const unsigned char* payload, int payloadLength,
                               unsigned char* answer, int answerLength)
{
    return Answer(script_.Call("Command", {opcode, payloadLength, answerLength},
                               BytesOf(payload, payloadLength)),
                  answer, answerLength);
}

bool FakeSciCamDevice::CommandRaw(const unsigned char* bytes, int length, unsigned char* answer,
                                  unsigned int answerLength)
{
    return Answer(script_.Call("CommandRaw", {length, answerLength}, BytesOf(bytes, length)),
                  answer, static_cast<int>(answerLength));
}

bool FakeSciCamDevice::CommandRead(int opcode, unsigned char* answer, unsigned int length)
{
    return Answer(script_.Call("CommandRead", {opcode, length}), answer, static_cast<int>(length));
}

bool FakeSciCamDevice::SendCommand(int opcode)
{
    return script_.Call("SendCommand", {opcode}).ok;
}

bool FakeSciCamDevice::SendCommandWord(int opcode, int word)
{
    return script_.Call("SendCommandWord", {opcode, word}).ok;
}

bool FakeSciCamDevice::Read(unsigned char* buffer, unsigned int length)
{
    return Answer(script_.Call("Read", {length}), buffer, static_cast<int>(length));
}

bool FakeSciCamDevice::ReadWord(int opcode, int word, int* answer)
{
    const FakeAnswer reply = script_.Call("ReadWord", {opcode, word});
    // On failure the caller's value stays as it was; a null answer pointer does not turn success
    // into failure.
    if (reply.ok && answer != nullptr)
        *answer = static_cast<int>(reply.result);
    return reply.ok;
}

bool FakeSciCamDevice::Sync(bool showMessage)
{
    return script_.Call("Sync", {showMessage}).ok;
}

}   // namespace VexaTest
