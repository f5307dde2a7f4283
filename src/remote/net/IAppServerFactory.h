#pragma once

#include "VexaExport.h"
#include "remote/net/IAppServer.h"
#include "remote/net/IVexaSocket.h"

namespace VexaCore {

// Makes the application object of each client a ServerSocket accepts. The socket stays the
// connection's; the object returned becomes the connection's too, unless it is
// AppServerEmpty::App.
class VEXA_API IAppServerFactory
{
public:
    virtual ~IAppServerFactory() = default;
    virtual IAppServer* Create(IVexaSocket* socket) = 0;
};

} // namespace VexaCore
