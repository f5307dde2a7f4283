/*
 * Bundles the FX2 bridge devices and gives tests one text form for bridge commands. Expected
 * WireCommands and recorded SimBridgeCommands both end in the same Describe, so two lists can be
 * compared as strings and a mismatch reads as text.
 */
#pragma once

#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "device/fx2/FX2Device.h"
#include "device/fx2/I2CDevice.h"
#include "device/fx2/KvDevice.h"
#include "device/fx2/ParDevice.h"
#include "device/fx2/SPIDevice.h"
#include "device/fx2/SciCamDevice.h"
#include "sim/usb/SimFx2Bridge.h"
#include "support/common/Bytes.h"

namespace VexaTest {

// The bridge devices of one FX2 camera over one USB device, wired as the camera base wires
// them.
struct Fx2Devices
{
    explicit Fx2Devices(VexaCore::ILibUSBDevice* device)
        : i2c(device), par(device), fx2(device, &i2c, &par), spi(device), sci(&spi, &fx2),
          kv(&spi)
    {
    }

    // Declaration order is construction order: fx2 is given i2c and par, sci is given spi and fx2,
    // and kv is given spi. Destruction runs the other way, so users go before what they point to.
    VexaCore::I2CDevice i2c;
    VexaCore::ParDevice par;
    VexaCore::FX2Device fx2;
    VexaCore::SPIDevice spi;
    VexaCore::SciCamDevice sci;
    VexaCore::KvDevice kv;
};

// One bridge command as a test expects it on the wire.
struct WireCommand
{
    int command;
    int replyFlag;
    int subCode;
    int value;
    int value2;
    uint32_t inLength;
    WireBytes payload;
    unsigned int timeout;
};

inline std::string Hex(const WireBytes& bytes)
{
    std::string text;
    // Two digits, a space and the terminator. The bytes 01 AB give "01 AB " with a trailing space,
    // and no bytes give an empty string.
    char cell[4];
    for (uint8_t b : bytes) {
        std::snprintf(cell, sizeof cell, "%02X ", b);
        text += cell;
    }
    return text;
}

inline std::string Describe(const WireCommand& c)
{
    char head[128];
    std::snprintf(head, sizeof head, "cmd %d flag 0x%02X sub 0x%02X value 0x%04X value2 0x%04X "
                                     "in %u timeout %u payload ",
                  c.command, c.replyFlag, c.subCode, c.value, c.value2, c.inLength, c.timeout);
    return head + Hex(c.payload);
}

inline WireCommand Seen(const VexaSim::SimBridgeCommand& c)
{
    // A length mismatch fails the test but does not stop it, so the command is still converted and
    // can be described.
    EXPECT_EQ(c.outLength, c.payload.size());
    return {c.command, c.replyFlag, c.subCode, c.value, c.value2, c.inLength, c.payload,
            c.timeout};
}

inline std::vector<std::string> Describe(const std::vector<WireCommand>& commands)
{
    std::vector<std::string> lines;
    for (const WireCommand& c : commands)
        lines.push_back(Describe(c));
    return lines;
}

inline std::vector<std::string> Describe(const std::vector<VexaSim::SimBridgeCommand>& commands)
{
    std::vector<std::string> lines;
    for (const VexaSim::SimBridgeCommand& c : commands)
        lines.push_back(Describe(Seen(c)));
    return lines;
}

// Port pairs of a pin command: every port (0xFF, 0x00) but the one given.
inline WireBytes PortPairs(int port, uint8_t keep, uint8_t set, bool levels)
{
    // Port 1 with keep 0xFE and set 0x01 gives FF 00 FE 01 FF 00 FF 00 FF 00. A port outside 0 to
    // 4 leaves the five pairs at FF 00; levels adds six zero bytes, making 16.
    WireBytes pairs;
    for (int p = 0; p < 5; ++p) {
        pairs.push_back(p == port ? keep : 0xFF);
        pairs.push_back(p == port ? set : 0x00);
    }
    if (levels)
        pairs.insert(pairs.end(), 6, 0x00);
    return pairs;
}

} // namespace VexaTest
