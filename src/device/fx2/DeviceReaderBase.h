#pragma once

#include "VexaExport.h"
#include "device/fx2/IDeviceReader.h"

namespace VexaCore {

class ICommandSender;
class IUSBError;

// The read path shared by the families: DevRead fetches the answer; a short answer gets one
// recovery through the camera and, when a frame is held, the frame is sent again and the answer
// read once more after 500 ms. The sender and the camera's IUSBError are borrowed.
class VEXA_API DeviceReaderBase : public IDeviceReader
{
public:
    static constexpr int RecoveryPauseMs = 500;

    DeviceReaderBase(ICommandSender* sender, IUSBError* usbError);

    bool ReadUSB(unsigned char* buffer, int count, int* countRead) override;
    uint32_t GetResponse(unsigned char* buffer, int count) override;

protected:
    // count bytes into buffer: count, or -1 when the read failed.
    virtual int DevRead(unsigned char* buffer, int count) = 0;

private:
    ICommandSender* sender_;
    IUSBError* usbError_;
};

} // namespace VexaCore
