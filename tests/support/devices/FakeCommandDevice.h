#pragma once

#include <cstdint>
#include <string>

#include "device/fx2/ICommandDevice.h"
#include "support/devices/FakeScript.h"

namespace VexaTest {

// An FX2 command device for the parts above it (controls, coolers, the exposure controls).
// Every slot is journaled under its interface name with its numbers in argument order
// (command, byte, word or value, n, waitMs; a poll also expected and tries); raw frames
// journal their bytes (the count byte and the bytes it counts), a serial exchange its 8 bytes.
//
// A reply is a FakeAnswer {ok, bytes} taken from the script of the slot's name: a slot with a
// buffer copies up to n bytes of it and answers ok and whether all n came (an empty reply is n
// zeros); SendCommandReadWord answers byte 0 + 256 x byte 1; SendCommandReadTwoWords takes one
// reply per word and reads the second only when the first came; SendCommandBytePoll takes one
// reply per try and compares its n bytes, little-endian in a zeroed 32-bit word, with the
// expected value; SendCommandReadUSB answers ok and hands out the count that came. Waits are
// journaled, never spent. Both SendCommandRead slots share the script "SendCommandRead".
class FakeCommandDevice : public VexaCore::ICommandDevice
{
public:
    explicit FakeCommandDevice(CallJournal* journal = nullptr, std::string label = "Command");

    bool SendCommandRead(int command, unsigned char* buffer, int n, int waitMs) override;
    bool SendCommand(int command) override;
    bool SendCommandByte(int command, int byte) override;
    bool SendCommandWordRead(int command, int word, unsigned char* buffer, int n,
                             int waitMs) override;
    bool SendCommandWord(int command, int word) override;
    bool SendCommandWordSwap(int command, int word) override;
    bool SendCommandInt(int command, int value) override;
    bool SendCommandRawRead(int command, const unsigned char* raw, unsigned char* buffer, int n,
                            int waitMs) override;
    bool SendCommandRaw(int command, const unsigned char* raw) override;
    bool SendCommandBuffer() override;
    bool SendSerialExchange(int address, const unsigned char* exchange) override;
    bool SendCommandReadWord(int command, int* out, int waitMs) override;
    bool SendCommandReadTwoWords(int command, int* out1, int* out2, int waitMs) override;
    bool SendCommandRead(int command, char* buffer, int n, int waitMs) override;
    bool ReadResponse(unsigned char* buffer, int n) override;
    bool SendCommandBytePoll(int command, int byte, uint32_t expected, int tries, int n,
                             int waitMs) override;
    bool SendCommandReadUSB(int command, unsigned char* buffer, int n, int* countRead,
                            int waitMs) override;

    FakeScript& Script() { return script_; }
    // Queues a reply for the slot op.
    void Reply(const std::string& op, WireBytes bytes, bool ok = true);

private:
    bool Read(const FakeAnswer& reply, unsigned char* buffer, int n);
    bool ReadWord(const FakeAnswer& reply, int* out);

    FakeScript script_;
};

}   // namespace VexaTest
