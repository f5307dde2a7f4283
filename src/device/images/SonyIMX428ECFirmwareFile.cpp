/*
 * Gives the IMX428 EC bitstream's address and size; its id is separate from the plain IMX428 one.
 */
#include "device/images/SonyIMX428ECFirmwareFile.h"

#include "device/images/BuiltInImages.h"

namespace VexaCore {

const unsigned char* SonyIMX428ECFirmwareFile::Bytes()
{
    return BuiltInImages::Get(BuiltInImageId::BitstreamIMX428EC).data;
}

int SonyIMX428ECFirmwareFile::NmrByte()
{
    return BuiltInImages::Get(BuiltInImageId::BitstreamIMX428EC).length;
}

}   // namespace VexaCore
