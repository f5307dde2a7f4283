/*
 * Answers where data, programs and the summary file live. The data root comes from the override,
 * then the environment, then a fixed folder, and an empty value counts as unset in the first two.
 * One mutex guards both overrides, and callers get copies, so no result refers to them after the
 * unlock.
 */
#include "platform/PlatformPaths.h"

#include <cstdlib>
#include <mutex>

namespace VexaCore::Platform {

namespace {

std::mutex& PathsMutex()
{
    static std::mutex mutex;
    return mutex;
}

std::string& DataRootOverride()
{
    static std::string value;
    return value;
}

std::string& SummaryOverride()
{
    static std::string value;
    return value;
}

// Kept apart from the string so that an empty path can be an override too; only null restores the
// default.
bool g_summaryOverridden = false;

} // namespace

std::string PlatformPaths::DataRoot()
{
    {
        std::lock_guard<std::mutex> hold(PathsMutex());
        if (!DataRootOverride().empty())
            return DataRootOverride();
    }
    const char* fromEnvironment = std::getenv("VEXA_COMMON_APPDATA");
    if (fromEnvironment != nullptr && fromEnvironment[0] != '\0')
        return fromEnvironment;
    return "/var/lib";
}

void PlatformPaths::SetDataRootOverride(const char* folder)
{
    std::lock_guard<std::mutex> hold(PathsMutex());
    DataRootOverride() = folder == nullptr ? "" : folder;
}

std::string PlatformPaths::ProgramFilesRoot()
{
    return "/opt";
}

std::string PlatformPaths::SummaryFile()
{
    std::lock_guard<std::mutex> hold(PathsMutex());
    return g_summaryOverridden ? SummaryOverride() : std::string("/Debug/debug.txt");
}

void PlatformPaths::SetSummaryFileOverride(const char* path)
{
    std::lock_guard<std::mutex> hold(PathsMutex());
    g_summaryOverridden = path != nullptr;
    SummaryOverride() = path == nullptr ? "" : path;
}

} // namespace VexaCore::Platform
