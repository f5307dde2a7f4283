/*
 * Gives the IMX428 bitstream's address and size, both read from one entry of the built-in images.
 */
#include "device/images/SonyIMX428FirmwareFile.h"

#include "device/images/BuiltInImages.h"

namespace VexaCore {

const unsigned char* SonyIMX428FirmwareFile::Bytes()
{
    return BuiltInImages::Get(BuiltInImageId::BitstreamIMX428).data;
}

int SonyIMX428FirmwareFile::NmrByte()
{
    return BuiltInImages::Get(BuiltInImageId::BitstreamIMX428).length;
}

}   // namespace VexaCore
