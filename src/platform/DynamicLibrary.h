#pragma once

#include <string>

#include "VexaExport.h"

namespace VexaCore::Platform {

// One shared library loaded at run time with dlopen(RTLD_NOW | RTLD_LOCAL): every symbol it
// needs is bound at load, and its symbols never leak into the global scope of the process.
// A bare name (no "/") is found by the loader's own search (LD_LIBRARY_PATH, the caller's
// runpath, the loader cache, the system folders), never in the working directory; a name with
// a "/" is opened as that path.
//
// Owns its handle: Close and the destructor give it back with dlclose. No lock: the owner
// serialises Open and Close with every other use.
class VEXA_API DynamicLibrary
{
public:
    DynamicLibrary() = default;
    ~DynamicLibrary();
    DynamicLibrary(const DynamicLibrary&) = delete;
    DynamicLibrary& operator=(const DynamicLibrary&) = delete;

    // Loads nameOrPath when nothing is loaded (true: loaded now or before). A failure keeps
    // errno and the loader's reason for LastErrno and LastError.
    bool Open(const char* nameOrPath);
    // Unloads; nothing when nothing is loaded.
    void Close();
    bool IsOpen() const { return handle_ != nullptr; }
    // The loader's handle, null while nothing is loaded.
    void* Handle() const { return handle_; }

    // The address of an exported symbol, null when it is missing or nothing is loaded.
    void* Symbol(const char* name) const;

    // errno right after the last Open (0 when the loader left it alone).
    int LastErrno() const { return lastErrno_; }
    // The loader's reason for the last failed Open; empty after a success.
    const std::string& LastError() const { return lastError_; }

    // True when nameOrPath is loaded in this process now, by whomever (dlopen with RTLD_NOLOAD;
    // takes no lasting reference).
    static bool IsResident(const char* nameOrPath);

private:
    void* handle_ = nullptr;
    int lastErrno_ = 0;
    std::string lastError_;
};

} // namespace VexaCore::Platform
