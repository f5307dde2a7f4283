/*
 * Gives the E2V bitstream's address and size through two lookups of the same table entry.
 */
#include "device/images/E2VFirmwareFile.h"

#include "device/images/BuiltInImages.h"

namespace VexaCore {

const unsigned char* E2VFirmwareFile::Bytes()
{
    return BuiltInImages::Get(BuiltInImageId::BitstreamE2V).data;
}

int E2VFirmwareFile::NmrByte()
{
    return BuiltInImages::Get(BuiltInImageId::BitstreamE2V).length;
}

}   // namespace VexaCore
