/*
 * Drives the simulated camera module through function pointers that are looked up by name at each
 * use, so the module need not be linked in. The constructor loads and resets it, and the hook
 * calls turn C status codes, 0 for success, into bools. Cameras, handles and recorded calls live
 * in the module, while this object holds the load handle and the map from slots to bus devices.
 * Plug, Unplug and Move change that map only after the module has accepted the change, so a
 * refused call leaves the bus as it was.
 */
#include "sim/legacy/SimCorvanLibrary.h"

#include <cstdio>
#include <memory>
#include <stdexcept>

#include <dlfcn.h>

#include "sim/usb/SimUsbBus.h"
#include "sim/usb/SimUsbPersonalityBase.h"

namespace VexaSim {

const char* SimCorvanLibrary::FullPath()
{
    return VEXA_SIM_CORVAN_PATH;
}

const char* SimCorvanLibrary::PartialPath()
{
    return VEXA_SIM_CORVAN_PARTIAL_PATH;
}

std::string SimCorvanLibrary::Folder()
{
    const std::string path = FullPath();
    // Cuts at the last slash: /a/b/lib.so gives /a/b.
    return path.substr(0, path.rfind('/'));
}

SimCorvanLibrary::SimCorvanLibrary(const char* path)
{
    // RTLD_NOW resolves every function at load, so an unresolved one fails here and not in the
    // middle of a test. RTLD_LOCAL keeps the entry names out of the global scope, where the full
    // and partial builds would collide.
    handle_ = dlopen(path, RTLD_NOW | RTLD_LOCAL);
    if (handle_ == nullptr) {
        // Read once and kept, because dlerror clears its message when called and a second call
        // would return null.
        const char* reason = dlerror();
        throw std::runtime_error(std::string("SimCorvanLibrary: cannot load ") + path + ": " +
                                 (reason != nullptr ? reason : "unknown reason"));
    }
    Reset();
}

SimCorvanLibrary::~SimCorvanLibrary()
{
    // Must come before dlclose, since the hook is code inside the module. The reset matters even
    // then: another holder of the same path keeps the module, and its state, loaded.
    Reset();
    if (bus_ != nullptr) {
        for (const auto& [slot, device] : mirrored_)
            bus_->Unplug(device);
    }
    dlclose(handle_);
}

// Fn must match the hook's C signature exactly, as the cast cannot check it. A missing name
// throws, so callers use the result without a null test.
template <class Fn>
Fn SimCorvanLibrary::Hook(const char* name) const
{
    void* address = dlsym(handle_, name);
    if (address == nullptr)
        throw std::runtime_error(std::string("SimCorvanLibrary: no hook ") + name);
    return reinterpret_cast<Fn>(address);
}

void* SimCorvanLibrary::Symbol(const char* name) const
{
    // Null is a valid answer here, unlike in Hook, so a test can ask whether a build lacks an
    // entry.
    return dlsym(handle_, name);
}

SimCorvanCameraSpec SimCorvanLibrary::Camera(const std::string& name,
                                             const std::string& serial) const
{
    SimCorvanCameraSpec spec{};
    Hook<SimCorvan_DefaultSpecFn>("SimCorvan_DefaultSpec")(&spec, name.c_str(), serial.c_str());
    return spec;
}

void SimCorvanLibrary::Reset()
{
    Hook<SimCorvan_ResetFn>("SimCorvan_Reset")();
}

bool SimCorvanLibrary::Plug(int slot, const SimCorvanCameraSpec& spec)
{
    if (Hook<SimCorvan_PlugCameraFn>("SimCorvan_PlugCamera")(slot, &spec) != 0)
        return false;
    if (bus_ != nullptr)
        mirrored_[slot] = bus_->Plug(std::make_shared<SimGenericDevice>(vendorID_, productID_));
    return true;
}

bool SimCorvanLibrary::Plug(int slot, const std::string& name, const std::string& serial)
{
    return Plug(slot, Camera(name, serial));
}

bool SimCorvanLibrary::Unplug(int slot)
{
    if (Hook<SimCorvan_UnplugCameraFn>("SimCorvan_UnplugCamera")(slot) != 0)
        return false;
    // A camera plugged while no bus was set has no entry. A found entry implies a bus, because
    // entries are made only with one and MirrorOnto clears them when it gets null.
    auto mirror = mirrored_.find(slot);
    if (mirror != mirrored_.end()) {
        bus_->Unplug(mirror->second);
        mirrored_.erase(mirror);
    }
    return true;
}

bool SimCorvanLibrary::Move(int from, int to)
{
    if (Hook<SimCorvan_MoveCameraFn>("SimCorvan_MoveCamera")(from, to) != 0)
        return false;
    // Renumbering is no plug: the mirrored device stays, under its new slot.
    auto mirror = mirrored_.find(from);
    if (mirror != mirrored_.end()) {
        // Inserting into a std::map leaves its iterators valid, so mirror can still be read here.
        mirrored_[to] = mirror->second;
        mirrored_.erase(from);
    }
    return true;
}

void SimCorvanLibrary::SetNextHandle(std::uintptr_t value)
{
    Hook<SimCorvan_SetNextHandleFn>("SimCorvan_SetNextHandle")(value);
}

int SimCorvanLibrary::LiveHandles() const
{
    return Hook<SimCorvan_LiveHandlesFn>("SimCorvan_LiveHandles")();
}

void SimCorvanLibrary::SetRecording(bool on)
{
    Hook<SimCorvan_SetRecordingFn>("SimCorvan_SetRecording")(on ? 1 : 0);
}

int SimCorvanLibrary::NmrCalls() const
{
    return Hook<SimCorvan_CallCountFn>("SimCorvan_CallCount")();
}

std::vector<SimCorvanCall> SimCorvanLibrary::Calls() const
{
    auto get = Hook<SimCorvan_GetCallFn>("SimCorvan_GetCall");
    std::vector<SimCorvanCall> calls;
    SimCorvanCall call{};
    // The hook's first nonzero answer ends the list, so no count is needed beforehand.
    for (int i = 0; get(i, &call) == 0; ++i)
        calls.push_back(call);
    return calls;
}

std::vector<SimCorvanCall> SimCorvanLibrary::Calls(const std::string& entry) const
{
    std::vector<SimCorvanCall> matching;
    for (const SimCorvanCall& call : Calls()) {
        if (entry == call.entry)
            matching.push_back(call);
    }
    return matching;
}

int SimCorvanLibrary::CountCalls(const std::string& entry) const
{
    // Counts kept calls only, so it can fall short of what NmrCalls suggests once the module has
    // stopped keeping them.
    return static_cast<int>(Calls(entry).size());
}

void SimCorvanLibrary::ClearCalls()
{
    Hook<SimCorvan_ClearCallsFn>("SimCorvan_ClearCalls")();
}

bool SimCorvanLibrary::SetResult(const std::string& entry, int value)
{
    return Hook<SimCorvan_SetIntResultFn>("SimCorvan_SetIntResult")(entry.c_str(), value) == 0;
}

bool SimCorvanLibrary::SetFloatResult(const std::string& entry, float value)
{
    return Hook<SimCorvan_SetFloatResultFn>("SimCorvan_SetFloatResult")(entry.c_str(), value) == 0;
}

bool SimCorvanLibrary::SetPointerResult(const std::string& entry, void* value)
{
    return Hook<SimCorvan_SetPointerResultFn>("SimCorvan_SetPointerResult")(entry.c_str(), value) ==
        0;
}

bool SimCorvanLibrary::ClearResult(const std::string& entry)
{
    return Hook<SimCorvan_ClearResultFn>("SimCorvan_ClearResult")(entry.c_str()) == 0;
}

unsigned long long SimCorvanLibrary::LoadStamp() const
{
    return Hook<SimCorvan_LoadStampFn>("SimCorvan_LoadStamp")();
}

bool SimCorvanLibrary::IsPartial() const
{
    return Hook<SimCorvan_IsPartialFn>("SimCorvan_IsPartial")() != 0;
}

void SimCorvanLibrary::MirrorOnto(SimUsbBus* bus, std::uint16_t vendorID, std::uint16_t productID)
{
    bus_ = bus;
    vendorID_ = vendorID;
    productID_ = productID;
    if (bus_ == nullptr)
        mirrored_.clear();
}

} // namespace VexaSim
