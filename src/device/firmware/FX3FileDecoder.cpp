/*
 * Stores the path and logs that enciphered images are unsupported; the constructor opens no file.
 */
#include "device/firmware/FX3FileDecoder.h"

#include "core/diagnostics/DebugHelper.h"

namespace VexaCore {

FX3FileDecoder::FX3FileDecoder(std::string path) : path_(std::move(path))
{
    DebugHelper::App()->WriteLine("FX3FileDecoder: enciphered images are not supported");
}

} // namespace VexaCore
