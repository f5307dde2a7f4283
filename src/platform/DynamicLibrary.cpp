/*
 * Wraps one dlopen handle: Open fills handle_ or records why it could not, Symbol looks names up
 * through it, and Close nulls it so that a later Open can load again.
 */
#include "platform/DynamicLibrary.h"

#include <cerrno>

#include <dlfcn.h>

namespace VexaCore::Platform {

DynamicLibrary::~DynamicLibrary()
{
    Close();
}

bool DynamicLibrary::Open(const char* nameOrPath)
{
    if (handle_ != nullptr)
        return true;
    // A successful call need not reset errno, so an older value could otherwise end up in
    // lastErrno_.
    errno = 0;
    dlerror();   // clears an older reason
    handle_ = dlopen(nameOrPath, RTLD_NOW | RTLD_LOCAL);
    // Saved before the calls below can change errno.
    lastErrno_ = errno;
    if (handle_ != nullptr) {
        lastError_.clear();
        return true;
    }
    const char* reason = dlerror();
    lastError_ = reason != nullptr ? reason : "unknown reason";
    return false;
}

void DynamicLibrary::Close()
{
    if (handle_ == nullptr)
        return;
    dlclose(handle_);
    handle_ = nullptr;
}

void* DynamicLibrary::Symbol(const char* name) const
{
    if (handle_ == nullptr || name == nullptr)
        return nullptr;
    return dlsym(handle_, name);
}

bool DynamicLibrary::IsResident(const char* nameOrPath)
{
    void* handle = dlopen(nameOrPath, RTLD_NOW | RTLD_LOCAL | RTLD_NOLOAD);
    if (handle == nullptr)
        return false;
    // RTLD_NOLOAD still adds a reference when it finds the library; this gives it back.
    dlclose(handle);
    return true;
}

} // namespace VexaCore::Platform
