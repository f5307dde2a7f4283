#pragma once

#include <cstdint>
#include <deque>
#include <string>
#include <vector>

#include "platform/ftdi/LibFtdiFunctions.h"

namespace VexaTest {

// libftdi as a script, for running FtdiPlatformLibftdi without devices: the devices
// ftdi_usb_find_all lists, what each ftdi_read_data poll delivers, and a record of every claim,
// line setting, write and close. One process-wide script (the table holds plain function
// pointers); Reset() at the start of each test.
struct ScriptedLibftdi
{
    struct Device
    {
        uint8_t bus = 1;
        uint8_t address = 1;
        std::string description;
        std::string serial;
        bool unreadable = false;
    };
    struct Claim
    {
        uint8_t bus = 0;
        uint8_t address = 0;
        int detachMode = -1;
    };

    std::vector<Device> devices;
    int findResult = 0;   // negative: ftdi_usb_find_all fails with it
    int claimResult = 0;   // ftdi_usb_open_bus_addr's answer for a listed device
    std::deque<int> polls;   // per ftdi_read_data: bytes delivered, or a negative error
    int writeResult = -2;   // -2: the length asked

    int liveContexts = 0;
    int stringReads = 0;
    std::vector<Claim> claims;
    int closes = 0;
    std::vector<int> bauds;
    int lineSettings = 0;
    std::vector<std::vector<unsigned char>> writes;
    int readPolls = 0;

    static ScriptedLibftdi& Get();
    static void Reset();
    static VexaCore::Platform::LibFtdiFunctions Table();
};

} // namespace VexaTest
