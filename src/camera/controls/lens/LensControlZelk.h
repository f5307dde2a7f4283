#pragma once

#include <array>

#include "VexaExport.h"
#include "camera/controls/lens/ILensControl.h"

namespace VexaCore {

class ICameraIO;
class ICommandDevice;
class ISPIDevice;

// The electronically controlled lens of a Zelk camera. Each lens exchange is eight request
// bytes L0..L7 tunnelled through camera command 0x85: the raw data is a length byte 0x10 and
// sixteen data bytes, L0..L7 at the even places and 0 at the odd ones; the 16-byte reply holds
// the answer bytes A0..A7 at its even places.
//
// InitializeLens probes the lens until it is ready, drives the focus to both end stops to learn
// the focus limits (up to five tries while the two stay equal), reads the aperture limits and
// opens the aperture fully. Afterwards the aperture and the focus move by relative steps; the
// control tracks the aperture from its own moves and reads the focus from the lens each time.
// Until a successful initialisation every operation but InitializeLens answers 6; a failed
// aperture move makes the lens uninitialised again.
//
// Locks: a Zelk image download reads the parallel bus under the camera I/O lock alone, so every
// lens exchange, and the SPI set-up of the initialisation, runs as one task through
// ICameraIO::PerformTask: lens and image words never mix. The lock is taken per exchange, and
// the 250 ms and 1200 ms waits for the lens's motors run outside it, so the camera's cooling
// keeps its cadence through the seconds an initialisation takes. Lock order: camera lock, I/O
// lock, command-device lock. Calls come on the facade's thread with the camera lock held; the
// fields are that thread's alone.
//
// The I/O lock, the SPI device and the command device are borrowed from the camera, which owns
// this control and outlives it. Copies copy every field.
class VEXA_API LensControlZelk : public ILensControl
{
public:
    static constexpr int LensCommand = 0x85;
    static constexpr int ExchangeBytes = 8;
    static constexpr int ReplyBytes = 16;
    static constexpr int ReadyProbes = 10;
    static constexpr int FocusLimitTries = 5;
    static constexpr int ApertureWaitMs = 250;
    static constexpr int FocusWaitMs = 1200;

    // Lens request codes (L0).
    static constexpr unsigned char FirstEndStop = 0x05;
    static constexpr unsigned char OtherEndStop = 0x06;
    static constexpr unsigned char ApertureStep = 0x07;
    static constexpr unsigned char ApertureOpen = 0x13;
    static constexpr unsigned char FocusStep = 0x44;
    static constexpr unsigned char Status = 0x90;
    static constexpr unsigned char ApertureLimits = 0xB0;
    static constexpr unsigned char FocusPosition = 0xC0;

    using LensBytes = std::array<unsigned char, ExchangeBytes>;

    LensControlZelk(ICameraIO* io, ISPIDevice* spi, ICommandDevice* commands);

    int InitializeLens() override;
    int SetLensAperture(int aperture) override;
    int GetLensAperture(int* aperture) override;
    int SetLensFocus(int focus) override;
    int GetLensFocus(int* focus) override;
    int GetLensLimits(int* apertureLimitOne, int* apertureLimitTwo, int* focusLimitOne,
                      int* focusLimitTwo) override;

    // The focus position of the answer bytes A1 (high) and A2 (low): above 0x8000 the value
    // less 0xFFFF (so 0xFFFF reads as 0), otherwise the value.
    static int DecodeFocus(unsigned char high, unsigned char low);

protected:
    // One exchange under the I/O lock; false when the command device failed. The answer is
    // written only on success.
    bool LensCommunicate(const LensBytes& request, LensBytes* answer);
    // The focus position, or false.
    bool LensFocusCurrent(int* position);
    // Drives the focus to end stop k, waits 1200 ms and asks the status: true when it reports
    // the drive done (A2 = 0x10).
    bool LensFocusToEndStop(unsigned char k);
    // Up to ten probes; true at the first that answers A3 = 0xAA.
    bool LensReady();
    // Both end stops, each followed by the ready probe and the position.
    bool LensGetFocusLimits();
    // The 0xB0 request, repeated once when A1 is 0x88.
    bool LensGetApertureLimits();

private:
    bool DoCommunicate(const LensBytes& request, LensBytes* answer);
    bool DoInitSpi();

    bool initialised_ = false;
    int aperture_ = 0;
    int apertureLimitOne_ = 0;
    int apertureLimitTwo_ = 0;
    int focusLimitOne_ = 0;
    int focusLimitTwo_ = 0;
    ICameraIO* io_;
    ISPIDevice* spi_;
    ICommandDevice* commands_;
};

}   // namespace VexaCore
