/*
 * Serves one version number out of a block that holds two: Reload fetches the whole block, picks
 * its half and stores three words, and GetDataFrom answers from those words without asking the
 * device. The words are set one after another, so a read during a Reload can mix old and new
 * parts.
 */
#include "camera/options/CameraSpecificOptionFX3Version.h"

#include "camera/options/OptionBlocks.h"
#include "core/diagnostics/DebugHelper.h"
#include "device/fx3/IFX3Device.h"

namespace VexaCore {

CameraSpecificOptionFX3Version::CameraSpecificOptionFX3Version(uint16_t id, IFX3Device* device,
                                                               Half half)
    : id_(id), device_(device), half_(half)
{
    Reload();
}

bool CameraSpecificOptionFX3Version::Reload()
{
    uint8_t block[BlockLength] = {};
    // Leaves before any Set, so a failed request can't overwrite an earlier good version with the
    // zeros of the block.
    if (!device_->VendorIn(VersionRequest, block, BlockLength))
        return false;
    // The FPGA half starts at byte 6, so its major, minor and patch come from bytes 6, 8 and 10.
    const uint8_t* words = half_ == Half::Bridge ? block : block + 6;
    major_.Set(OptionBlocks::Word(words));
    minor_.Set(OptionBlocks::Word(words + 2));
    patch_.Set(OptionBlocks::Word(words + 4));
    DebugHelper::App()->WriteLine("SonyIMX Version %s: %d.%d.%d",
                                  half_ == Half::Bridge ? "FX3" : "FPGA", GetMajor(), GetMinor(),
                                  GetPatch());
    return true;
}

int CameraSpecificOptionFX3Version::SetDataFrom(const uint8_t* data, int length)
{
    // A null block of length 0 is still accepted.
    if (data == nullptr && length > 0)
        return ControlResult::BadArgument;
    return ControlResult::Success;
}

int CameraSpecificOptionFX3Version::GetDataFrom(uint8_t* out, int length, int& outLength)
{
    if (!OptionBlocks::Holds(out, length, 6))
        return OptionBlocks::Answer(ControlResult::BadArgument, 0, outLength);
    OptionBlocks::PutWord(out, GetMajor());
    OptionBlocks::PutWord(out + 2, GetMinor());
    OptionBlocks::PutWord(out + 4, GetPatch());
    return OptionBlocks::Answer(ControlResult::Success, 6, outLength);
}

}   // namespace VexaCore
