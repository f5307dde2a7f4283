#pragma once

#include <cstdint>
#include <vector>

#include "device/fx2/CommandDevice.h"
#include "device/fx2/CommandSenderZelk.h"
#include "device/fx2/CommandSetterZelk.h"
#include "device/fx2/DeviceReaderZelk.h"
#include "support/common/Bytes.h"
#include "support/usb/Fx2Devices.h"
#include "support/usb/ScriptedUSBError.h"

namespace VexaTest {

// A Zelk camera's command path over one USB device, wired as the Zelk camera wires it: the
// bridge devices, the Zelk setter, the parallel-bus sender and reader (over a ScriptedUSBError
// that refuses every recovery, so no frame is sent twice) and the real CommandDevice. The
// parallel bus is left uninitialised: call devices.par.Init(4) as the camera does.
struct ZelkCommandPath
{
    explicit ZelkCommandPath(VexaCore::ILibUSBDevice* device)
        : devices(device),
          sender(&setter, &usbError, &devices.par),
          reader(&sender, &usbError, &devices.par),
          commands(&sender, &reader)
    {}

    Fx2Devices devices;
    ScriptedUSBError usbError;
    VexaCore::CommandSetterZelk setter;
    VexaCore::CommandSenderZelk sender;
    VexaCore::DeviceReaderZelk reader;
    VexaCore::CommandDevice commands;
};

// Parallel-bus words as the bytes they carry, low byte first.
inline WireBytes LittleEndianBytes(const std::vector<uint16_t>& words)
{
    WireBytes bytes;
    for (uint16_t word : words) {
        bytes.push_back(static_cast<unsigned char>(word & 0xFF));
        bytes.push_back(static_cast<unsigned char>(word >> 8));
    }
    return bytes;
}

}   // namespace VexaTest
