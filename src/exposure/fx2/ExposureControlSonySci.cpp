/*
 * Serves two camera kinds through one class, with sciCam_ choosing the path in nearly every
 * override. For a SciCam the overrides mostly fall back to ExposureControlBase, apart from the
 * ready-pin wait before the first read. For a SonySci the trigger conversation goes over SPI, the
 * lead bytes are shifted out of the buffer, and the clean-up steps after a download do nothing.
 * Row length and exposure code are computed alike for both.
 */
#include "exposure/fx2/ExposureControlSonySci.h"

#include <algorithm>
#include <cstring>
#include <thread>

#include "device/fx2/IFX2Device.h"
#include "device/fx2/ISPIDevice.h"
#include "exposure/fx2/ExposureControlHelper.h"

namespace VexaCore {

ExposureControlSonySci::ExposureControlSonySci(IVexaCameraDetails* cameraDetails,
                                               IManagableVexaCameraControl* control,
                                               ISciCamDevice* sci, ISPIDevice* spi, IFX2Device* fx2,
                                               ICommandDevice* commands, IParDevice* par,
                                               bool sciCam, IGuidingControl* guiding,
                                               bool useMapping)
    : ExposureControlBase(cameraDetails, control, commands, par, fx2, guiding, useMapping),
      sci_(sci),
      spi_(spi),
      sciCam_(sciCam)
{
    static_cast<void>(sci_);
}

void ExposureControlSonySci::PrepareExpectedData()
{
    if (!sciCam_) {
        ExposureControlBase::PrepareExpectedData();
        return;
    }
    // The limit counts reads, not time, so how long the wait lasts depends on how fast the pin can
    // be read. A failed read counts as not ready, and when the polls run out the download goes
    // ahead anyway.
    for (int i = 0; i < ReadyPolls; ++i) {
        bool ready = false;
        const bool read = Fx2()->GetBit(ReadyPin, &ready);
        std::this_thread::yield();
        if (read && ready)
            return;
    }
}

// The SonySci camera's trigger messages travel whole over SPI as two-byte exchanges, and the
// status comes back in the byte clocked with the second one, as a full-duplex slave answers
// after it has seen the command byte. Not yet confirmed on a camera.
bool ExposureControlSonySci::DoAbortAwaitingTrigger(int* reply)
{
    if (sciCam_)
        return ExposureControlBase::DoAbortAwaitingTrigger(reply);
    unsigned char in[2] = {};
    spi_->Transfer(TriggerAbort, in, 2);
    return false;
}

bool ExposureControlSonySci::DoAwitingTriggerGetRecok(bool aborted, int* reply)
{
    if (sciCam_)
        return ExposureControlBase::DoAwitingTriggerGetRecok(aborted, reply);
    // Zeroed first, so the reply is 0 rather than garbage if the transfer writes nothing.
    unsigned char in[2] = {};
    const bool ok = spi_->Transfer(TriggerPoll, in, 2);
    *reply = in[1];
    return ok;
}

bool ExposureControlSonySci::AwaitingTriggerHasIntegrating()
{
    return !sciCam_;
}

void ExposureControlSonySci::CorrectBuffer(unsigned char* data, int bytes)
{
    // The last LeadBytes bytes keep what the buffer held before.
    if (!sciCam_ && bytes > LeadBytes)
        std::memmove(data, data + LeadBytes, static_cast<size_t>(bytes - LeadBytes));
}

void ExposureControlSonySci::DoCleanUpAwaitingTriggerAfterDownload()
{
    if (sciCam_)
        ExposureControlBase::DoCleanUpAwaitingTriggerAfterDownload();
}

void ExposureControlSonySci::DoFlushDeviceAfterDownload(int timeout, int chunkWords)
{
    if (sciCam_)
        ExposureControlBase::DoFlushDeviceAfterDownload(timeout, chunkWords);
}

int ExposureControlSonySci::GetNXPix() const
{
    // A bin of 0 or less counts as 1, which keeps the division below valid. With 101 columns and a
    // bin of 2 the row has (101 + 1) / 2 = 51 pixels, and 8-bit mode makes that 52.
    const int xBin = std::max(Details().GetXBin(), 1);
    int pixels = (Details().GetXNum() + xBin - 1) / xBin;
    if (Details().GetIn8BitMode() && pixels % 2 != 0)
        ++pixels;
    return pixels;
}

void ExposureControlSonySci::AssertExposureTime()
{
    AssertMicroOrMilliseconds();
}

}   // namespace VexaCore
