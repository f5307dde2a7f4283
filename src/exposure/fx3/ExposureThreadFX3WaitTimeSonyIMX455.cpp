/*
 * Lengthens the wait by a constant: 100 ms gives 150 ms.
 */
#include "exposure/fx3/ExposureThreadFX3WaitTimeSonyIMX455.h"

namespace VexaCore {

int ExposureThreadFX3WaitTimeSonyIMX455::TimeoutMs(int ms, bool& ok)
{
    ok = true;
    return Extended(ms, ExtraMs);
}

}   // namespace VexaCore
