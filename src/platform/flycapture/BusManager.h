#pragma once

#include "VexaExport.h"
#include "platform/flycapture/Error.h"
#include "platform/flycapture/PGRGuid.h"

namespace VexaCore::FlyCapture2 {

class IFlyCapture2Backend;

// The FlyCapture2 bus: how many cameras there are, their serial numbers and identifiers in the
// bus's order. Forwards to the backend that was current when it was made; a null pointer
// argument answers InvalidArgument without reaching it. No state of its own beyond that.
class VEXA_API BusManager
{
public:
    BusManager();
    BusManager(const BusManager&) = delete;
    BusManager& operator=(const BusManager&) = delete;

    Error GetNumOfCameras(unsigned* count);
    Error GetCameraSerialNumberFromIndex(unsigned index, unsigned* serial);
    Error GetCameraFromIndex(unsigned index, PGRGuid* guid);
    // Fails (NotFound) when no camera with that serial number is on the bus now.
    Error GetCameraFromSerialNumber(unsigned serial, PGRGuid* guid);

private:
    IFlyCapture2Backend* backend_;
};

} // namespace VexaCore::FlyCapture2
