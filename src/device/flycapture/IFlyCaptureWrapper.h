#pragma once

#include "VexaExport.h"

namespace VexaCore {

class IManageabeFlyCaptureDevice;

// The FlyCapture bus as the lister sees it. Never deleted through this interface.
class VEXA_API IFlyCaptureWrapper
{
public:
    // Makes the bus manager on the first call; later calls do nothing.
    virtual void Init() = 0;
    // Cameras on the bus now; 0 before Init.
    virtual int NmrCameras() = 0;
    // false before Init and when the bus has no camera at index.
    virtual bool GetCameraSerialNumberFromIndex(int index, unsigned* serial) = 0;
    // A new, closed device for the camera at index with that serial, owned by the caller;
    // null before Init.
    virtual IManageabeFlyCaptureDevice* CreateFlyCaptureDevice(int index, unsigned serial) = 0;

protected:
    ~IFlyCaptureWrapper() = default;
};

} // namespace VexaCore
