#pragma once

#include "VexaExport.h"
#include "core/diagnostics/IVexaDebug.h"

namespace VexaCore {

class EventHandler;

// The debug log as its owner configures it: the file sink and its change event, and the image
// flag (stored and reported for callers; nothing in the library acts on it). Never deleted
// through this interface.
class VEXA_API IVexaDebugEditor : public IVexaDebug
{
public:
    virtual void SetAllowFileWriting(bool on) = 0;
    virtual bool AllowFileWriting() const = 0;
    // Fired after every change of the file flag, on the thread that changed it.
    virtual EventHandler* AllowFileWritingChanged() = 0;
    virtual void SetAllowImageWriting(bool on) = 0;
    virtual bool AllowImageWriting() const = 0;
    // Copies the path of the current log file into out, which must hold 400 characters; "" while
    // file writing is off.
    virtual void GetOutputFile(char* out) const = 0;

protected:
    ~IVexaDebugEditor() = default;
};

} // namespace VexaCore
