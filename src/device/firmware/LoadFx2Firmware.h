#pragma once

#include "VexaExport.h"

namespace VexaCore {

class ILibUSBDevice;
struct Fx2FirmwareImage;

// Loads FX2 firmware into an open FX2 bridge over endpoint 0 (vendor request 0xA0): holds the
// 8051 in reset through CPUCS (0xE600), writes every 128-byte block of the image at its RAM
// address and releases the CPU, which then runs the new firmware. Each step must move its
// whole length; the first that does not is logged and gives false (the CPU may stay held, and
// the caller retries the whole load). Without a time limit on any request.
VEXA_API bool LoadFx2Firmware(ILibUSBDevice* device);
// The same with another image (the built-in one is Fx2FirmwareImage::App()).
VEXA_API bool LoadFx2Firmware(ILibUSBDevice* device, const Fx2FirmwareImage& image);

} // namespace VexaCore
