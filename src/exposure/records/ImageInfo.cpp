/*
 * Hands out an image's start, size and bins in one call, passing each through SetOut to its own
 * out-parameter.
 */
#include "exposure/records/ImageInfo.h"

#include "camera/controls/OutValue.h"

namespace VexaCore {

void ImageInfo::GetValues(int* xStart, int* yStart, int* width, int* height, int* xBin,
                          int* yBin) const
{
    SetOut(xStart, xStart_);
    SetOut(yStart, yStart_);
    SetOut(width, width_);
    SetOut(height, height_);
    SetOut(xBin, xBin_);
    SetOut(yBin, yBin_);
}

}   // namespace VexaCore
