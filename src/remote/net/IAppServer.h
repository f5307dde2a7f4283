#pragma once

#include "VexaExport.h"

namespace VexaCore {

// The application object of one ServerSocket client: it receives the client's bytes and is
// cycled with the connection. Owned by the connection (unless it is AppServerEmpty::App).
class VEXA_API IAppServer
{
public:
    virtual ~IAppServer() = default;
    virtual void ReceiveBytes(const char* bytes, int count) = 0;
    // Called once, when the connection is dropped, before the object is deleted.
    virtual void Shutdown() = 0;
    virtual void Cycle() = 0;
};

} // namespace VexaCore
