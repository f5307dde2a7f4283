#pragma once

#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "sim/usb/SimFx2Controller.h"

namespace VexaSim {

// Small readers shared by the camera's command models: the 16-bit word a command carries in
// its transport's order (little-endian as the argument of an I2C or parallel-bus command,
// big-endian on the "CMD" channel), and bytes as messages spell them.
namespace SimFx2CommandWords {

// The command's word, or -1 when it does not carry exactly two argument bytes.
inline int Word(const SimFx2CameraCommand& command)
{
    if (command.arguments.size() != 2)
        return -1;
    const int first = command.arguments[0];
    const int second = command.arguments[1];
    return command.transport == SimFx2Transport::Spi ? first << 8 | second : second << 8 | first;
}

inline std::string Hex(const std::vector<uint8_t>& bytes)
{
    std::string text;
    char cell[4];
    for (uint8_t b : bytes) {
        std::snprintf(cell, sizeof cell, text.empty() ? "%02X" : " %02X", b);
        text += cell;
    }
    return text;
}

// "camera command 0x83 on I2C", for messages.
inline std::string Name(const SimFx2CameraCommand& command)
{
    char text[48];
    std::snprintf(text, sizeof text, "camera command 0x%02X on %s",
                  static_cast<unsigned>(command.command & 0xFF),
                  SimFx2Controller::Name(command.transport));
    return text;
}

}   // namespace SimFx2CommandWords

}   // namespace VexaSim
