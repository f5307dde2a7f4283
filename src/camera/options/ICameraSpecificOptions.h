#pragma once

#include <cstdint>

#include "VexaExport.h"
#include "core/events/IDisposable.h"

namespace VexaCore {

// A camera's table of camera-specific options, named by 16-bit id (CameraSpecificOptionsIDs)
// and exchanged as byte blocks. Results as ICameraSpecificOption's; an id the camera does not
// offer gives 1 and no traffic. GetOptionValue reads an option as a flag for the camera's own
// parts: false (and false) for an id it does not offer.
//
// The camera owns its table and deletes it through IDisposable.
class VEXA_API ICameraSpecificOptions : public IDisposable
{
public:
    virtual bool HasCameraSpecificOption(uint16_t id) = 0;
    virtual int GetData(uint16_t id, uint8_t* buffer, int length, int& outLength) = 0;
    virtual int SetData(uint16_t id, const uint8_t* buffer, int length) = 0;
    virtual bool GetOptionValue(uint16_t id, bool& value) = 0;
};

}   // namespace VexaCore
