#pragma once

#include <string>

#include "VexaExport.h"

namespace VexaCore::Platform {

// The names of shared-memory objects. A buffer keeps and shows the name in its Windows form
// ("Global\CorvanMemoryFile1"); the POSIX object behind it is "/" + namespace + the name without
// one leading "Global\" or "Local\" ("/CorvanMemoryFile1" with the empty namespace).
//
// The namespace keeps the objects of unrelated processes apart (parallel test runs, two hosts
// on one machine); a client process must use the namespace of the server whose buffers it
// opens. It comes from SetSharedMemoryNamespace, or else from the variable VEXA_SHM_NAMESPACE
// (read at the first use), and is empty by default. Thread-safe.

// Letters, digits, "_" and "-", at most SharedMemoryNamespaceMax of them ("" restores the
// empty namespace). Any other text (or null) is ignored: false, and the namespace stays.
VEXA_API bool SetSharedMemoryNamespace(const char* text);
VEXA_API std::string SharedMemoryNamespace();
inline constexpr int SharedMemoryNamespaceMax = 32;

// The object name for name, or EINVAL: a name that is empty (after its prefix), holds "/" or
// "\", or whose object name would pass 255 characters is refused, so that a name learnt from
// another process never becomes a path. Answers 0 on success.
VEXA_API int SharedMemoryObjectName(const char* name, std::string& objectName);

}   // namespace VexaCore::Platform
