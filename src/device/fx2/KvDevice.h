#pragma once

#include "VexaExport.h"
#include "device/fx2/IKvDevice.h"

namespace VexaCore {

class ISPIDevice;

// The Brivo register write over the camera's SPI device (borrowed): one 2-byte transfer of
// register (4 bits) and value (12 bits); higher bits are dropped.
class VEXA_API KvDevice : public IKvDevice
{
public:
    explicit KvDevice(ISPIDevice* spi);

    bool SPIWrite(int reg, int value) override;

private:
    ISPIDevice* spi_;
};

} // namespace VexaCore
