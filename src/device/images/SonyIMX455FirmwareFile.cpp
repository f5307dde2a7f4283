/*
 * Gives the IMX455 bitstream; without a table entry, the address is null and the size 0.
 */
#include "device/images/SonyIMX455FirmwareFile.h"

#include "device/images/BuiltInImages.h"

namespace VexaCore {

const unsigned char* SonyIMX455FirmwareFile::Bytes()
{
    return BuiltInImages::Get(BuiltInImageId::BitstreamIMX455).data;
}

int SonyIMX455FirmwareFile::NmrByte()
{
    return BuiltInImages::Get(BuiltInImageId::BitstreamIMX455).length;
}

}   // namespace VexaCore
