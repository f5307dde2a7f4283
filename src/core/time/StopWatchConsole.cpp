#include "core/time/StopWatchConsole.h"

#include "core/diagnostics/DebugHelper.h"

namespace VexaCore {

namespace {
const char* Text(const char* label)
{
    return label == nullptr ? "" : label;
}
} // namespace

// Built at load: it reads the performance counter, so it cannot be constant-initialised.
StopWatchConsole StopWatchConsole::app;

StopWatchConsole::StopWatchConsole()
{
    // The start is read once more after the lap mark, so it lies a little later.
    watch_.Reset();
}

void StopWatchConsole::AddLap(const char* label)
{
    DebugHelper::App()->WriteLine("%s\t%dms\r\n", Text(label), watch_.LapTime());
}

void StopWatchConsole::AddTime(const char* label)
{
    DebugHelper::App()->WriteLine("%s\t%dms\r\n", Text(label), watch_.EllapsedMS());
    watch_.Reset();
}

void StopWatchConsole::Reset()
{
    watch_.Reset();
}

} // namespace VexaCore
