/*
 * Supplies libftdi and libusb entry points that answer from one shared script and count or record
 * what they are asked. A test resets the script, fills it through Get() and passes Table() to the
 * code under test. FindAll hands out index-based device pointers, which GetStrings, BusNumber and
 * DeviceAddress turn back into script entries. Claims go by bus and address instead, and reads and
 * writes ignore the context, so all contexts share the same queue and records.
 */
#include "support/transport/ScriptedLibftdi.h"

#include <cstring>

namespace VexaTest {

namespace {

ScriptedLibftdi g_script;

// A listed device is its 1-based index in the script.
size_t IndexOf(libusb_device* device)
{
    return reinterpret_cast<uintptr_t>(device) - 1;
}

ftdi_context* NewContext()
{
    // FreeContext counts back down, so the value is 0 once every context has been freed.
    ++g_script.liveContexts;
    return new ftdi_context{};
}

void FreeContext(ftdi_context* context)
{
    --g_script.liveContexts;
    delete context;
}

int FindAll(ftdi_context*, ftdi_device_list** list, int, int)
{
    // A scripted failure returns before the list is touched, so the caller's pointer keeps its
    // earlier value.
    if (g_script.findResult < 0)
        return g_script.findResult;
    // next starts at the caller's own pointer, so with no devices the closing store sets that
    // pointer to null and the answer is 0.
    ftdi_device_list** next = list;
    for (size_t i = 0; i < g_script.devices.size(); ++i) {
        auto* item = new ftdi_device_list{};
        item->dev = reinterpret_cast<libusb_device*>(static_cast<uintptr_t>(i + 1));
        *next = item;
        next = &item->next;
    }
    *next = nullptr;
    return static_cast<int>(g_script.devices.size());
}

void ListFree(ftdi_device_list** list)
{
    ftdi_device_list* item = *list;
    while (item != nullptr) {
        ftdi_device_list* next = item->next;
        delete item;
        item = next;
    }
    *list = nullptr;
}

int GetStrings(ftdi_context*, libusb_device* device, char*, int, char* description, int descLen,
               char* serial, int serialLen)
{
    ++g_script.stringReads;
    const ScriptedLibftdi::Device& scripted = g_script.devices.at(IndexOf(device));
    // The attempt has already been counted, but both text buffers stay as the caller left them.
    if (scripted.unreadable)
        return -7;
    std::strncpy(description, scripted.description.c_str(), static_cast<size_t>(descLen));
    std::strncpy(serial, scripted.serial.c_str(), static_cast<size_t>(serialLen));
    return 0;
}

int OpenBusAddr(ftdi_context* context, uint8_t bus, uint8_t address)
{
    // The claim is recorded before the lookup, so failed ones show up too. The detach mode is the
    // one in the context at this moment; a change made after the open is not seen.
    g_script.claims.push_back({bus, address, static_cast<int>(context->module_detach_mode)});
    // claimResult applies only to a listed bus and address; any other pair gets the fixed error
    // below.
    for (const ScriptedLibftdi::Device& device : g_script.devices)
        if (device.bus == bus && device.address == address)
            return g_script.claimResult;
    return -3;
}

int UsbClose(ftdi_context*)
{
    ++g_script.closes;
    return 0;
}

int SetBaudrate(ftdi_context*, int baud)
{
    g_script.bauds.push_back(baud);
    return 0;
}

int SetLineProperty(ftdi_context*, ftdi_bits_type, ftdi_stopbits_type, ftdi_parity_type)
{
    ++g_script.lineSettings;
    return 0;
}

int ReadData(ftdi_context*, unsigned char* buffer, int size)
{
    ++g_script.readPolls;
    // A poll with nothing queued is still counted and answers 0, meaning no data yet.
    if (g_script.polls.empty())
        return 0;
    int scripted = g_script.polls.front();
    g_script.polls.pop_front();
    if (scripted < 0)
        return scripted;
    // Each poll uses up a whole entry: 10 scripted bytes with size 4 deliver A0 to A3, and the
    // other 6 are dropped. The pattern starts again at A0 on the next poll.
    int count = scripted < size ? scripted : size;
    for (int i = 0; i < count; ++i)
        buffer[i] = static_cast<unsigned char>(0xA0 + i);
    return count;
}

int WriteData(ftdi_context*, const unsigned char* buffer, int size)
{
    // The full buffer is recorded before the result is chosen, so a scripted error or short write
    // still shows everything the caller tried to send.
    g_script.writes.emplace_back(buffer, buffer + size);
    return g_script.writeResult == -2 ? size : g_script.writeResult;
}

uint8_t BusNumber(libusb_device* device)
{
    // A pointer that matches no script entry makes at() throw, so devices must not be removed from
    // the script while their pointers are in use.
    return g_script.devices.at(IndexOf(device)).bus;
}

uint8_t DeviceAddress(libusb_device* device)
{
    return g_script.devices.at(IndexOf(device)).address;
}

int Descriptor(libusb_device*, libusb_device_descriptor* descriptor)
{
    *descriptor = {};
    // Every device reports the same ids, whatever its script entry says, and the remaining fields
    // are zero.
    descriptor->idVendor = 0x0403;
    descriptor->idProduct = 0x6001;
    return 0;
}

} // namespace

ScriptedLibftdi& ScriptedLibftdi::Get()
{
    return g_script;
}

void ScriptedLibftdi::Reset()
{
    // This also zeroes liveContexts, so contexts must be freed first; one freed afterwards would
    // take the count to -1.
    g_script = ScriptedLibftdi{};
}

VexaCore::Platform::LibFtdiFunctions ScriptedLibftdi::Table()
{
    // Entries are matched by position, so their order must follow LibFtdiFunctions.
    return {NewContext,  FreeContext, FindAll,       ListFree,        GetStrings,
            OpenBusAddr, UsbClose,    SetBaudrate,   SetLineProperty, ReadData,
            WriteData,   BusNumber,   DeviceAddress, Descriptor};
}

} // namespace VexaTest
