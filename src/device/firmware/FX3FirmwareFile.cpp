/*
 * Both calls look up the same built-in image, so the pointer and the length describe one block.
 */
#include "device/firmware/FX3FirmwareFile.h"

#include "device/images/BuiltInImages.h"

namespace VexaCore {

const unsigned char* FX3FirmwareFile::Bytes()
{
    return BuiltInImages::Get(BuiltInImageId::Fx3BootImage).data;
}

int FX3FirmwareFile::NmrByte()
{
    return BuiltInImages::Get(BuiltInImageId::Fx3BootImage).length;
}

} // namespace VexaCore
