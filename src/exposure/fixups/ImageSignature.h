#pragma once

#include <cstddef>
#include <cstdint>

#include "VexaExport.h"

namespace VexaCore {

// The image stamp: a 16-character code in the lowest bits of an image's first 128 pixels,
// derived from a CRC of the central third of the image (the block of height / 3 rows from row
// height / 3 and width / 3 columns from column width / 3), so that a reader can later tell
// whether the pixels are still as the system delivered them. The exposure threads stamp every
// image as the last step before publishing it. See ImageSignatureConstants for the fixed values
// and for what the stamp does not protect against.
//
// An image is not stamped when the switch is off, the pixels are null, the central third
// starts before pixel 128 (so the code never overlaps the block it covers), or the image is
// blank (pixels 1 ... 127 and the whole central third equal pixel 0).
//
// The switch is process-wide and atomic: the settings set it on a host's thread while exposure
// threads read it. It is on at load. The functions keep no other state and may run on any
// number of threads at once.

// Stamps in place; nothing when the image is not stamped (see above).
VEXA_API void StampImageSignature(unsigned short* pixels, int width, int height);

VEXA_API void SetImageSignatureEnabled(bool enabled);
VEXA_API bool ImageSignatureEnabled();

// The code that StampImageSignature would write, 16 characters and a terminator in out. False
// (and out untouched) when the image would not be stamped.
VEXA_API bool ComputeImageSignature(const unsigned short* pixels, int width, int height,
                                    char out[17]);

// True when the lowest bits of the first 128 pixels spell the code of the image's central
// third. Independent of the switch, so that a host may check images it stamped earlier; false
// for an image too small to carry a code, and for a blank image (its bits spell no code).
VEXA_API bool VerifyImageSignature(const unsigned short* pixels, int width, int height);

// The CRC step (for tests and tools): CRC-16/CCITT-FALSE of n bytes, continuing from crc.
VEXA_API uint16_t ImageSignatureCrc(const unsigned char* bytes, size_t n, uint16_t crc = 0xFFFF);
// The CRC of the central third: its rows one after the other, each pixel low byte first. 0xFFFF
// for an empty central third (width or height below 3); null pixels give 0xFFFF too.
VEXA_API uint16_t ImageSignatureCentralCrc(const unsigned short* pixels, int width, int height);

}   // namespace VexaCore
