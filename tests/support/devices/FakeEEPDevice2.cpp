/*
 * Runs each EEPROM call past the script first, then past the size and range checks, and lets only
 * a call that passes both reach the memory. A refused range is therefore still handed to the
 * script with its numbers.
 */
#include "support/devices/FakeEEPDevice2.h"

namespace VexaTest {

FakeEEPDevice2::FakeEEPDevice2(CallJournal* journal, unsigned seed, std::string label)
    : script_(journal, std::move(label)), memory_(seed)
{}

bool FakeEEPDevice2::InMemory(int address, int length)
{
    // The sum is taken in 64 bits so that a large address cannot overflow int. Address 65,500 with
    // length 36 ends exactly at 65,536 and passes; length 37 does not.
    return length >= 0 && address >= 0 &&
        static_cast<long long>(address) + length <= FakeEEPMemory::Size;
}

bool FakeEEPDevice2::CanInteractWithEEPROM()
{
    script_.Call("CanInteractWithEEPROM");
    return canInteract_.load();
}

bool FakeEEPDevice2::WriteEEPROM(int address, int length, const unsigned char* data)
{
    if (!script_.Call("WriteEEPROM", {address, length}, BytesOf(data, length)).ok)
        return false;
    if ((limits_ && length > MaxWrite) || !InMemory(address, length) ||
        (data == nullptr && length > 0))
        return false;
    memory_.Write(address, length, data);
    return true;
}

bool FakeEEPDevice2::ReadEEPROM(int address, int length, unsigned char* buffer)
{
    if (!script_.Call("ReadEEPROM", {address, length}).ok)
        return false;
    if ((limits_ && length > MaxRead) || !InMemory(address, length) ||
        (buffer == nullptr && length > 0))
        return false;
    memory_.Read(address, length, buffer);
    return true;
}

}   // namespace VexaTest
