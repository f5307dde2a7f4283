#pragma once

#include <atomic>

#include "VexaExport.h"

namespace VexaCore {

// Process-wide switches for FX3 development hardware, set by the host (or by the facade's
// blank-camera switch) before the first listing; off at load, except DecryptFiles.
class VEXA_API FX3DebugSettings
{
public:
    // Admits the FPGA development board identity (0x221A:0x0100) as an FX3 device.
    static std::atomic<bool> AllowZTexID;
    // Admits the chip maker's FX3 streamer example (0x04B4:0x00F1) and boot loader
    // (0x04B4:0x00F3) as FX3 devices.
    static std::atomic<bool> AllowCypressExamples;
    // FX3 image files named by a path are enciphered (on at load); cleared, they are read as
    // plain images.
    static std::atomic<bool> DecryptFiles;
    // The FPGA configuration from the built-in bitstream sends it even to an FPGA that reports
    // itself configured.
    static std::atomic<bool> FPGAConfigureIfConfigured;
    // A blank FX3 bridge (0xDFC0) is built as the first Pelda model instead of a blank camera.
    static std::atomic<bool> SetBlankAsVexaPelda;
};

} // namespace VexaCore
