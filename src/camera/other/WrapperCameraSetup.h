#pragma once

#include <cstdio>
#include <cstring>
#include <string>

#include "camera/VexaCameraDetails.h"
#include "core/CorvanTypes.h"
#include "exposure/records/ExposureSettings.h"

namespace VexaCore {

// The description steps that the legacy-library and the remote camera share, over either
// wrapper (both speak the legacy library's calls with the camera's handle first). Every
// out-parameter is zeroed before its call, so a wrapper that fills nothing leaves zeros, never
// stack garbage.
class WrapperCameraSetup
{
public:
    // The serial number in decimal, whatever the call answered.
    template <class Wrapper>
    static void ReadSerial(Wrapper* wrapper, void* handle, VexaCameraDetails& details)
    {
        int flags = 0;
        int serial = 0;
        (void)wrapper->CameraSerial(handle, &flags, &serial);
        char text[16];
        std::snprintf(text, sizeof(text), "%d", serial);
        details.SetSerialNumber(text);
    }

    // Reads the description record into the details; false (and nothing changed) when the
    // call fails. flags receives the record's camera flags.
    template <class Wrapper>
    static bool ReadProperties(Wrapper* wrapper, void* handle, VexaCameraDetails& details,
                               int* flags)
    {
        CORVANPROPERTIES record;
        std::memset(&record, 0, sizeof(record));
        if (wrapper->Properties(handle, &record) != 0)
            return false;
        details.SetProtocol(record.Protocol);
        details.SetDescription(Text(record.Description, sizeof(record.Description)).c_str());
        details.SetManufacturer(Text(record.Manufacturer, sizeof(record.Manufacturer)).c_str());
        details.SetWidthAndHeight(record.Width, record.Height);
        details.SetXPixelSize(record.PixelWidth);
        details.SetYPixelSize(record.PixelHeight);
        details.SetCanPreview((record.Flags & CORVAN_PROPERTY_PREVIEW) != 0);
        *flags = record.Flags;
        return true;
    }

    // Colour type and offsets; the details keep their defaults when the call fails.
    template <class Wrapper>
    static void ReadColour(Wrapper* wrapper, void* handle, VexaCameraDetails& details)
    {
        CORVANCOLOURTYPE colour = static_cast<CORVANCOLOURTYPE>(0);
        int normalX = 0, normalY = 0, previewX = 0, previewY = 0;
        if (wrapper->ColourProperties(handle, &colour, &normalX, &normalY, &previewX, &previewY) !=
            0)
            return;
        details.SetColourType(colour == CORVAN_COLOUR_BAYER ? CameraColourType::Colour
                                                            : CameraColourType::Monochrome);
        details.SetXNormalOffset(normalX);
        details.SetYNormalOffset(normalY);
        details.SetXPreviewOffset(previewX);
        details.SetYPreviewOffset(previewY);
    }

    // Binning 1 x 1, the whole sensor, and the maximum bins when the call answers them.
    template <class Wrapper>
    static void ReadSettings(Wrapper* wrapper, void* handle, const VexaCameraDetails& details,
                             ExposureSettings& settings)
    {
        settings.SetBinning(1, 1);
        (void)settings.SetSubFrame(0, 0, details.GetWidth(), details.GetHeight());
        int x = 0, y = 0;
        if (wrapper->GetMaxBin(handle, &x, &y) == 0)
            settings.SetMaxBinning(x, y);
    }

    // A text field of the record: up to its first zero byte, at most size characters.
    static std::string Text(const char* field, size_t size)
    {
        const void* end = std::memchr(field, 0, size);
        return std::string(field, end != nullptr ? static_cast<const char*>(end) - field : size);
    }
};

}   // namespace VexaCore
