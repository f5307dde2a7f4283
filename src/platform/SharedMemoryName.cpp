/*
 * Builds POSIX object names from Windows-style ones and keeps the process-wide namespace put in
 * front of them. The namespace is settled once, by the setter or by the first read of the
 * environment variable; after that only the setter changes it. One mutex guards the text and the
 * decided flag.
 */
#include "platform/SharedMemoryName.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <mutex>

namespace VexaCore::Platform {

namespace {

// The longest name a POSIX shared-memory object may have (one path component, NAME_MAX).
constexpr size_t ObjectNameMax = 255;
constexpr const char* NamespaceVariable = "VEXA_SHM_NAMESPACE";

struct NamespaceState
{
    std::mutex mutex;
    std::string text;
    bool decided = false;   // set, or the variable read
};

NamespaceState& State()
{
    static NamespaceState state;
    return state;
}

// Empty text passes, as the loop never runs. With 32 characters accepted, length is 32 when a 33rd
// is met, and that one is refused.
bool IsValidNamespace(const char* text)
{
    if (text == nullptr)
        return false;
    size_t length = 0;
    for (const char* at = text; *at != '\0'; ++at, ++length) {
        const char c = *at;
        const bool allowed = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') ||
            (c >= '0' && c <= '9') || c == '_' || c == '-';
        if (!allowed || length >= static_cast<size_t>(SharedMemoryNamespaceMax))
            return false;
    }
    return true;
}

// Called with the state's lock held.
void DecideFromVariable(NamespaceState& state)
{
    if (state.decided)
        return;
    // Set even when the variable is missing or invalid, so the environment is consulted at most
    // once.
    state.decided = true;
    const char* variable = std::getenv(NamespaceVariable);
    if (IsValidNamespace(variable))
        state.text = variable;
}

}   // namespace

bool SetSharedMemoryNamespace(const char* text)
{
    if (!IsValidNamespace(text))
        return false;
    NamespaceState& state = State();
    std::lock_guard<std::mutex> hold(state.mutex);
    state.text = text;
    state.decided = true;
    return true;
}

std::string SharedMemoryNamespace()
{
    NamespaceState& state = State();
    std::lock_guard<std::mutex> hold(state.mutex);
    DecideFromVariable(state);
    return state.text;
}

int SharedMemoryObjectName(const char* name, std::string& objectName)
{
    if (name == nullptr)
        return EINVAL;
    // Only one prefix is removed: "Global\Local\A" leaves "Local\A", whose backslash is then
    // refused.
    for (const char* prefix : {"Global\\", "Local\\"}) {
        const size_t length = std::strlen(prefix);
        if (std::strncmp(name, prefix, length) == 0) {
            name += length;
            break;
        }
    }
    if (*name == '\0' || std::strpbrk(name, "/\\") != nullptr)
        return EINVAL;
    // With the namespace "t1-", "Global\Buf" becomes "t1-Buf" and the object "/t1-Buf". The limit
    // is checked before the slash is added, as it applies to the path component alone.
    std::string result = SharedMemoryNamespace() + name;
    if (result.size() > ObjectNameMax)
        return EINVAL;
    objectName = "/" + result;
    return 0;
}

}   // namespace VexaCore::Platform
