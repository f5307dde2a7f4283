#pragma once

#include <cstdint>
#include <deque>
#include <string>
#include <vector>

#include "platform/hid/HidapiFunctions.h"

namespace VexaTest {

// hidapi as a script, for running HidPlatformHidapi without devices: the devices hid_enumerate
// lists, what each hid_read_timeout delivers (data without the report ID, as hidraw does), and
// a record of every write and read. One process-wide script (the table holds plain function
// pointers); Reset() at the start of each test.
struct ScriptedHidapi
{
    struct Device
    {
        std::string path;
        uint16_t vendorId = 0;
        uint16_t productId = 0;
        uint16_t release = 0;
        std::wstring product;
    };
    struct Read
    {
        int result = 1;   // <= 0: hidapi's answer as is (0 time-out, -1 error)
        std::vector<unsigned char> data;   // delivered when result > 0
    };

    std::vector<Device> devices;
    std::deque<Read> reads;
    int initResult = 0;

    int inits = 0;
    int opens = 0;
    int closes = 0;
    std::vector<std::vector<unsigned char>> writes;
    std::vector<size_t> readLengths;   // the length each read asked hidapi for
    std::vector<int> readTimeouts;

    static ScriptedHidapi& Get();
    static void Reset();
    static VexaCore::Platform::HidapiFunctions Table();
};

} // namespace VexaTest
