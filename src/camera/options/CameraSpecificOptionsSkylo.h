#pragma once

#include "VexaExport.h"
#include "camera/options/ICameraSpecificOptions.h"

namespace VexaCore {

class ISkyloDevice;
class ISkyloWrapper;

// The option table of a remote camera: every id goes to the remote service unchanged, with the
// device's remote handle and the caller's buffer, length and out-length, and the service's
// answers come back as they are (the wrapper bounds every copy by the caller's length and
// answers 7 when no reply comes). GetOptionValue answers false and leaves the value alone: option
// values are read only by the parts of FX3 cameras.
//
// No lock of its own: the wrapper's lock serialises each request. The device and the wrapper
// are borrowed from the remote camera, which owns the table and outlives it.
class VEXA_API CameraSpecificOptionsSkylo : public ICameraSpecificOptions
{
public:
    CameraSpecificOptionsSkylo(ISkyloDevice* device, ISkyloWrapper* wrapper);

    bool HasCameraSpecificOption(uint16_t id) override;
    int GetData(uint16_t id, uint8_t* buffer, int length, int& outLength) override;
    int SetData(uint16_t id, const uint8_t* buffer, int length) override;
    bool GetOptionValue(uint16_t id, bool& value) override;

private:
    ISkyloDevice* device_;
    ISkyloWrapper* wrapper_;
};

}   // namespace VexaCore
