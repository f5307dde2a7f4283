/*
 * Journals SPI setup and transfers through the script and returns its verdict, filling the receive
 * buffer from the scripted reply.
 */
#include "support/devices/FakeSPIDevice.h"

#include <cstring>

namespace VexaTest {

FakeSPIDevice::FakeSPIDevice(CallJournal* journal, std::string label)
    : script_(journal, std::move(label))
{}

bool FakeSPIDevice::Init(bool modeBit, int chipSelect, int clockIndex)
{
    return script_.Call("Init", {modeBit, chipSelect, clockIndex}).ok;
}

bool FakeSPIDevice::Transfer(const unsigned char* out, unsigned char* in, int length)
{
    WireBytes sent = out != nullptr ? BytesOf(out, length)
                                    : WireBytes(static_cast<size_t>(length > 0 ? length : 0), 0);
    const FakeAnswer reply = script_.Call("Transfer", {length}, std::move(sent));
    // The buffer is filled even when the verdict is failure, and a short reply does not cause one:
    // 2 reply bytes for length 4 leave two zeros at the end.
    if (in != nullptr && length > 0) {
        // Full duplex: length bytes always come back.
        std::memset(in, 0, static_cast<size_t>(length));
        CopyReply(reply.bytes, in, length);
    }
    return reply.ok;
}

}   // namespace VexaTest
