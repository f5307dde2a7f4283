#pragma once

#include "VexaExport.h"
#include "exposure/fx2/ExposureControlBase.h"

namespace VexaCore {

class ISciCamDevice;
class ISPIDevice;

// The exposure control of the SciCam (sciCam true) and SonySci (sciCam false) cameras: exposure
// codes in microseconds below 50 ms and in milliseconds up to 3 s, rows rounded up to whole
// pixels and, in 8-bit mode, to an even count.
//
// - SciCam: before the first read it waits (up to 10,000 reads) for FX2 pin 1 to read high;
//   the trigger is the pin-6 kind of the other families; the bus is drained after the
//   download.
// - SonySci: the image arrives after two lead bytes, which are dropped; the trigger wait runs
//   over the camera's SPI channel and counts 'A' and 'I' as integrating; nothing to release or
//   drain after the download.
//
// Ownership and threads as ExposureControlBase; the "CMD" channel is kept for the camera and
// not used here; the SPI master is borrowed from the camera.
class VEXA_API ExposureControlSonySci : public ExposureControlBase
{
public:
    static constexpr int ReadyPin = 1;
    static constexpr int ReadyPolls = 10000;
    // The SPI messages of the SonySci trigger wait: the abort and the status poll.
    static constexpr unsigned char TriggerAbort[2] = {0x00, 0x0B};
    static constexpr unsigned char TriggerPoll[2] = {0x00, 0x0C};
    // Bytes the SonySci camera sends before the image.
    static constexpr int LeadBytes = 2;

    ExposureControlSonySci(IVexaCameraDetails* cameraDetails, IManagableVexaCameraControl* control,
                           ISciCamDevice* sci, ISPIDevice* spi, IFX2Device* fx2,
                           ICommandDevice* commands, IParDevice* par, bool sciCam,
                           IGuidingControl* guiding, bool useMapping);

    bool IsSciCam() const { return sciCam_; }

protected:
    void PrepareExpectedData() override;
    bool DoAbortAwaitingTrigger(int* reply) override;
    bool DoAwitingTriggerGetRecok(bool aborted, int* reply) override;
    bool AwaitingTriggerHasIntegrating() override;
    void CorrectBuffer(unsigned char* data, int bytes) override;
    void DoCleanUpAwaitingTriggerAfterDownload() override;
    void DoFlushDeviceAfterDownload(int timeout, int chunkWords) override;
    int GetNXPix() const override;
    void AssertExposureTime() override;

private:
    ISciCamDevice* sci_;
    ISPIDevice* spi_;
    bool sciCam_;
};

}   // namespace VexaCore
