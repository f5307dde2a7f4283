#pragma once

#include "VexaExport.h"
#include "core/events/IDisposable.h"

namespace VexaCore {

// A camera's analogue gain and offset, one setting for normal read-out and one for preview
// (selected by the flag). Results: 0 done, 1 out of range, 4 no usable answer, 5 not available.
// The camera owns its control and deletes it through IDisposable.
class VEXA_API IGainControl : public IDisposable
{
public:
    virtual int GetGain(bool preview, int* gain, int* offset) = 0;
    virtual int SetGain(bool preview, int gain, int offset) = 0;
};

}   // namespace VexaCore
