/*
 * Defines the FX3 switches as independent atomics, constant-initialised so that even code running
 * during static construction reads the intended starting values.
 */
#include "device/usb/FX3DebugSettings.h"

namespace VexaCore {

constinit std::atomic<bool> FX3DebugSettings::AllowZTexID{false};
constinit std::atomic<bool> FX3DebugSettings::AllowCypressExamples{false};
constinit std::atomic<bool> FX3DebugSettings::DecryptFiles{true};
constinit std::atomic<bool> FX3DebugSettings::FPGAConfigureIfConfigured{false};
constinit std::atomic<bool> FX3DebugSettings::SetBlankAsVexaPelda{false};

} // namespace VexaCore
