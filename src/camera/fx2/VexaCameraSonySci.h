#pragma once

#include "VexaExport.h"
#include "camera/fx2/VexaCameraFX2Base.h"
#include "device/fx2/SciCamDevice.h"

namespace VexaCore {

class FilterWheelSonySci;

// The SonySci family: everything goes over the "CMD" SPI channel (SciCamDevice, held by value
// over the camera's SPI and port devices); its 128-byte information block is read as big-endian
// words, a character in the low byte of each. The constructor ends at once when the bridge did
// not come up; a failed ping after the block, a failed or unconfirmed application start, or an
// information block whose values would lie beyond its 128 bytes leave IsInit false. The wheel,
// built when the camera reports one, starts polling as the constructor's last step. Owns its
// parts, which borrow the channel and the bridge devices, so the destructor tears the camera
// down first. Recovery re-sends the parallel mode (type 0) and drains the bus; it takes no lock.
class VEXA_API VexaCameraSonySci : public VexaCameraFX2Base
{
public:
    // Characters a text of the information block holds at most.
    static constexpr int TextLimit = 80;

    VexaCameraSonySci(void* handle, ILibUSBDevice* device);
    ~VexaCameraSonySci() override;

protected:
    bool DoUSBRecoverFromError(bool force) override;

private:
    bool StartUp();
    void SetUpBridge();
    void SetFixedDetails();
    void ReadClearVReg(int protocolLevel);
    void BuildParts();

    SciCamDevice sciCam_;
    FilterWheelSonySci* wheel_ = nullptr;
};

}   // namespace VexaCore
