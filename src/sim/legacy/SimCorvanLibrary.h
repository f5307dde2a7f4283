#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "sim/legacy/SimCorvanHooks.h"

namespace VexaSim {

class SimUsbBus;

// The module's C records, under the simulator's namespace too.
using ::SimCorvanCall;
using ::SimCorvanCameraSpec;

// The test's side of the simulated legacy camera library. Loads the module by path with
// dlopen, so that it shares the loaded object (and so every camera, handle and recorded call)
// with a binding that loads the same path; resets the simulation when made and when it goes.
// Its reference keeps the module loaded: a test that proves an unload lets it go first.
//
// Cameras plugged here can be mirrored onto a simulated USB bus as generic devices, so that a
// USB change detector on that bus counts their arrivals and removals.
//
// Thread-safe as the module is; the mirror is for the test's own thread.
class SimCorvanLibrary
{
public:
    // The two builds of the module (absolute paths) and the folder of the full one.
    static const char* FullPath();
    static const char* PartialPath();
    static std::string Folder();

    explicit SimCorvanLibrary(const char* path = FullPath());
    ~SimCorvanLibrary();
    SimCorvanLibrary(const SimCorvanLibrary&) = delete;
    SimCorvanLibrary& operator=(const SimCorvanLibrary&) = delete;

    bool IsLoaded() const { return handle_ != nullptr; }
    // The module's own address of an exported name (entry or hook), null when missing.
    void* Symbol(const char* name) const;

    // A camera with plain values (see SimCorvan_DefaultSpec).
    SimCorvanCameraSpec Camera(const std::string& name, const std::string& serial) const;

    void Reset();
    bool Plug(int slot, const SimCorvanCameraSpec& spec);
    bool Plug(int slot, const std::string& name, const std::string& serial);
    bool Unplug(int slot);
    bool Move(int from, int to);
    void SetNextHandle(std::uintptr_t value);
    int LiveHandles() const;

    void SetRecording(bool on);
    // Every call seen since the last reset (kept or not).
    int NmrCalls() const;
    std::vector<SimCorvanCall> Calls() const;
    std::vector<SimCorvanCall> Calls(const std::string& entry) const;
    int CountCalls(const std::string& entry) const;
    void ClearCalls();

    bool SetResult(const std::string& entry, int value);
    bool SetFloatResult(const std::string& entry, float value);
    bool SetPointerResult(const std::string& entry, void* value);
    bool ClearResult(const std::string& entry);

    unsigned long long LoadStamp() const;
    bool IsPartial() const;

    // From now on each Plug plugs a generic USB device (vendorID:productID) onto bus and each
    // Unplug unplugs it; the destructor unplugs what is still plugged. The bus must outlive
    // the mirror; a null bus ends it.
    void MirrorOnto(SimUsbBus* bus, std::uint16_t vendorID, std::uint16_t productID);

private:
    template <class Fn>
    Fn Hook(const char* name) const;

    void* handle_ = nullptr;
    SimUsbBus* bus_ = nullptr;
    std::uint16_t vendorID_ = 0;
    std::uint16_t productID_ = 0;
    std::map<int, int> mirrored_;   // slot -> bus device
};

} // namespace VexaSim
