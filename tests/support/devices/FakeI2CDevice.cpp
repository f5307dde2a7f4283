/*
 * Forwards each I2C operation to the script, which journals it and picks the answer. Writes and
 * settings return only the script's verdict, while the reads pass their reply through Fill, which
 * also demands that it covers the requested length.
 */
#include "support/devices/FakeI2CDevice.h"

namespace VexaTest {

FakeI2CDevice::FakeI2CDevice(CallJournal* journal, std::string label)
    : script_(journal, std::move(label))
{}

// A failed reply short-circuits, so the buffer stays untouched. Otherwise the copied count must
// equal the length: for length 4, a 2-byte reply fills two bytes and answers false, while an empty
// one zeroes all four and answers true. A length of 0 or less expects 0 copied bytes and succeeds.
bool FakeI2CDevice::Fill(const FakeAnswer& reply, unsigned char* buffer, int length)
{
    return reply.ok && CopyReply(reply.bytes, buffer, length) == (length > 0 ? length : 0);
}

bool FakeI2CDevice::IsOpen()
{
    return script_.Call("IsOpen").ok;
}

bool FakeI2CDevice::SetTimeout(unsigned short ms)
{
    return script_.Call("SetTimeout", {ms}).ok;
}

bool FakeI2CDevice::SetSpeed(unsigned char speed)
{
    return script_.Call("SetSpeed", {speed}).ok;
}

bool FakeI2CDevice::WriteBytes(unsigned char address, int length, const unsigned char* data,
                               bool poll, bool end, int timeoutMs)
{
    return script_
        .Call("WriteBytes", {address, length, poll, end, timeoutMs}, BytesOf(data, length))
        .ok;
}

bool FakeI2CDevice::WriteBytes(unsigned char address, int length, const unsigned char* data,
                               int timeoutMs)
{
    return script_.Call("WriteBytes", {address, length, timeoutMs}, BytesOf(data, length)).ok;
}

bool FakeI2CDevice::ReadByte(int address, unsigned char* value, int timeoutMs)
{
    return Fill(script_.Call("ReadByte", {address, timeoutMs}), value, 1);
}

bool FakeI2CDevice::ReadBytes(int address, int length, unsigned char* buffer, bool end,
                              int timeoutMs)
{
    return Fill(script_.Call("ReadBytes", {address, length, end, timeoutMs}), buffer, length);
}

bool FakeI2CDevice::ReadBytes(int address, int length, unsigned char* buffer, int timeoutMs)
{
    return Fill(script_.Call("ReadBytes", {address, length, timeoutMs}), buffer, length);
}

}   // namespace VexaTest
