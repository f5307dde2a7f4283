#pragma once

#include "VexaExport.h"
#include "remote/net/IVexaSocketDevice.h"

namespace VexaCore {

// Implemented by the host: learns of the clients of a VexaThreadedServerSocket. ClientAdded
// comes on the server's accept thread, before the client's first bytes are read, so that the
// manager can subscribe to them; ClientRemoved comes on the client's receive thread. The
// client must not be used once ClientRemoved has returned: it deletes itself right after.
class VEXA_API IVexaServerSocketClientAppManager
{
public:
    virtual void ClientAdded(IVexaSocketDevice* client) = 0;
    virtual void ClientRemoved(IVexaSocketDevice* client) = 0;

protected:
    ~IVexaServerSocketClientAppManager() = default;
};

} // namespace VexaCore
