/*
 * Turns the stored clear mode and timeout adjustment into answers for one exposure, and copies
 * each text into its fixed array through one helper that keeps room for the terminator.
 */
#include "camera/VexaCameraDetails.h"

#include "core/util/StringHelper.h"

namespace VexaCore {

namespace {

// Replaces text with at most TextLength - 1 characters of source; null gives "".
void SetText(char (&text)[VexaCameraDetails::TextLength], const char* source)
{
    StringHelper::Copy(text, source, VexaCameraDetails::TextLength - 1);
}

}   // namespace

bool VexaCameraDetails::ClearVRegBeforeDownload(int exposureMs) const
{
    switch (clearVRegMode_) {
        case ClearVRegMode::Never:
            return false;
        case ClearVRegMode::Always:
            return true;
        default:
            // The bound is exclusive: 2400 ms gives false and 2401 ms gives true.
            return exposureMs > LongExposureMs;
    }
}

int VexaCameraDetails::AdjustExposureTimeout(int ms) const
{
    // With an adjustment of 30, 20 ms gives 1 and 100 ms gives 70; exactly 30 is not caught here
    // and gives 0.
    if (ms < exposureTimeoutAdjustment_)
        return 1;
    return ms - exposureTimeoutAdjustment_;
}

void VexaCameraDetails::SetDescription(const char* text)
{
    SetText(description_, text);
}

void VexaCameraDetails::SetManufacturer(const char* text)
{
    SetText(manufacturer_, text);
}

void VexaCameraDetails::SetSerialNumber(const char* text)
{
    SetText(serialNumber_, text);
}

void VexaCameraDetails::SetSerialNumber(int number)
{
    StringHelper::FormatString(serialNumber_, TextLength, "%d", number);
}

void VexaCameraDetails::SetWidthAndHeight(int width, int height)
{
    width_ = width;
    height_ = height;
}

}   // namespace VexaCore
