#pragma once

#include "VexaExport.h"

namespace VexaCore {

// A placeholder offered to hosts: building one only logs "Hello - RemoteFileSaver". It takes
// no path and writes nothing.
class VEXA_API RemoteFileSaver
{
public:
    RemoteFileSaver();
};

} // namespace VexaCore
