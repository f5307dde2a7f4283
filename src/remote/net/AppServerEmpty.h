#pragma once

#include "VexaExport.h"
#include "remote/net/IAppServer.h"

namespace VexaCore {

// The application object that ignores its client. App is one process-wide instance shared by
// every client that gets no application of its own; it is never deleted.
class VEXA_API AppServerEmpty : public IAppServer
{
public:
    constexpr AppServerEmpty() = default;

    void ReceiveBytes(const char*, int) override {}
    void Shutdown() override {}
    void Cycle() override {}

    static AppServerEmpty App;
};

} // namespace VexaCore
