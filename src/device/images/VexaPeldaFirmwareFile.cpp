/*
 * Gives the Pelda bitstream's address and size, looked up on each call with nothing kept here.
 */
#include "device/images/VexaPeldaFirmwareFile.h"

#include "device/images/BuiltInImages.h"

namespace VexaCore {

const unsigned char* VexaPeldaFirmwareFile::Bytes()
{
    return BuiltInImages::Get(BuiltInImageId::BitstreamPelda).data;
}

int VexaPeldaFirmwareFile::NmrByte()
{
    return BuiltInImages::Get(BuiltInImageId::BitstreamPelda).length;
}

}   // namespace VexaCore
