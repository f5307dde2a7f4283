#pragma once

#include "VexaExport.h"
#include "remote/message/IBytesSender.h"

namespace VexaCore {

// One client of VexaThreadedServerSocket as the host's manager sees it.
class VEXA_API IVexaSocketDevice : public IBytesSender
{
public:
    virtual int GetSocket() const = 0;

protected:
    ~IVexaSocketDevice() = default;
};

} // namespace VexaCore
