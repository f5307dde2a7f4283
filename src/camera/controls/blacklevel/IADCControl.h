#pragma once

#include "VexaExport.h"
#include "core/events/IDisposable.h"

namespace VexaCore {

// The analogue front end of a camera's read-out: loading its configuration (AssertADC), the
// preview gain and offset, and the offset step of the automatic black level. The camera owns
// its control and deletes it through IDisposable.
class VEXA_API IADCControl : public IDisposable
{
public:
    virtual void Shutdown() = 0;
    virtual void AssertADC() = 0;
    virtual int GetPreviewGain() const = 0;
    virtual void SetPreviewGain(int gain) = 0;
    virtual int GetPreviewOffset() const = 0;
    virtual void SetPreviewOffset(int offset) = 0;
    virtual void SetPreviewOffsetValue(int value) = 0;
    // The offset step for a black level off by level.
    virtual int GetPreviewOffsetAdjustment(int level) const = 0;
};

}   // namespace VexaCore
