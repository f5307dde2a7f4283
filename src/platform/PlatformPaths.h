#pragma once

#include <string>

#include "VexaExport.h"

namespace VexaCore::Platform {

// The folders that stand in for the Windows ones. There is ONE resolver of the common
// application-data folder, used by every part that reads or writes below it:
//   programmatic override (hosts, tests) -> $VEXA_COMMON_APPDATA -> /var/lib
// The program-files folder is /opt. The fixed summary file of the error reports is
// /Debug/debug.txt (a fixed name, so that a host's tools find it), with its own override.
class VEXA_API PlatformPaths
{
public:
    static std::string DataRoot();
    // nullptr or "" removes the override.
    static void SetDataRootOverride(const char* folder);

    static std::string ProgramFilesRoot();

    static std::string SummaryFile();
    // nullptr restores /Debug/debug.txt.
    static void SetSummaryFileOverride(const char* path);
};

} // namespace VexaCore::Platform
