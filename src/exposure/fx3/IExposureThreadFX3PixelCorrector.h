#pragma once

#include <cstdint>

#include "VexaExport.h"
#include "core/events/IDisposable.h"

namespace VexaCore {

class IVexaCameraExposureDetails;

// Maps a requested subframe (start and size in unbinned sensor pixels, bins) to the window an
// FX3 camera's FPGA is asked to send, the edge pixels it must drop, the on-sensor and software
// binning, the amount to download, and back to the geometry of the finished image. One
// implementation per sensor family; integer divisions truncate and nothing is validated or
// clamped, so a caller that reads into a buffer checks the sizes it is given.
//
// Stateless after construction, so any thread may call it. The camera owns its corrector and
// deletes it through IDisposable after its exposure thread has stopped.
class VEXA_API IExposureThreadFX3PixelCorrector : public IDisposable
{
public:
    // The columns at the left and right and the rows at the top and bottom of the window that
    // are not part of the subframe. packed asks for a 12-bit transfer, in which the FPGA sends
    // whole column groups and the host crops.
    virtual bool NeedIgnorePixels(const IVexaCameraExposureDetails* details, bool packed, int& left,
                                  int& right, int& top, int& bottom) = 0;
    // True when the on-sensor binning registers are to be written with onSensor and factor.
    virtual bool NeedSetBinning(const IVexaCameraExposureDetails* details, bool& onSensor,
                                uint16_t& factor) = 0;
    // The software bins.
    virtual bool GetBinningFactor(const IVexaCameraExposureDetails* details, int& xFactor,
                                  int& yFactor) = 0;
    // What a software bin's sum is divided by.
    virtual double GetBinningDivisor(const IVexaCameraExposureDetails* details) = 0;
    // The window asked of the FPGA and the row length of a packed transfer in 16-bit words.
    virtual void GetCorrectedPixelsToSend(const IVexaCameraExposureDetails* details, bool packed,
                                          int& x, int& width, int& y, int& height,
                                          int& rowWords) = 0;
    // The 16-bit values per row and the rows to download; oddStart and paddedWidth tell that
    // the start column was odd and that the width was padded by one.
    virtual void GetCorrectedPixelsToDownload(const IVexaCameraExposureDetails* details,
                                              bool packed, int& width, int& height, int& oddStart,
                                              int& paddedWidth) = 0;
    // The image geometry before software binning.
    virtual void GetCorrectedImageSizeIfForced(const IVexaCameraExposureDetails* details, int& x,
                                               int& width, int& y, int& height) = 0;

    // The on-sensor flag when the registers are to be written, else false.
    bool NeedSetBinning(const IVexaCameraExposureDetails* details)
    {
        bool onSensor = false;
        uint16_t factor = 0;
        return NeedSetBinning(details, onSensor, factor) && onSensor;
    }
};

}   // namespace VexaCore
