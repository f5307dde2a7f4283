#pragma once

#include "VexaExport.h"
#include "camera/fx2/VexaCameraFX2Base.h"
#include "device/fx2/SciCamDevice.h"

namespace VexaCore {

// The SciCam family: its controller speaks on the "CMD" SPI channel (SciCamDevice, held by value
// over the camera's SPI and port devices) and takes plain command frames on I2C address 0x40.
// The constructor sets up the bridge, syncs the channel, reads the 64-byte information block
// and starts the application; every failing step before the parts leaves IsInit false with no
// parts built. A missing application-start confirmation only shows a box (while boxes are
// allowed): the camera still starts. Owns its parts, which borrow the channel and the bridge
// devices, so the destructor tears the camera down first. Recovery drains the parallel bus and
// lets the transfer be repeated; it takes no lock.
class VEXA_API VexaCameraSciCam : public VexaCameraFX2Base
{
public:
    VexaCameraSciCam(void* handle, ILibUSBDevice* device);
    ~VexaCameraSciCam() override;

protected:
    bool DoUSBRecoverFromError(bool force) override;

private:
    bool SetUpBridge();
    bool ReadInformationBlock();
    void SetFixedDetails(int capabilities);
    void BuildParts();

    SciCamDevice sciCam_;
};

}   // namespace VexaCore
