#pragma once

#include <atomic>
#include <string>

#include "VexaExport.h"
#include "device/legacy/IUSB1Wrapper.h"
#include "platform/DynamicLibrary.h"

namespace VexaCore {

// The binding to the legacy camera library: Init loads the library, each operation resolves
// its entry point by name at first use and forwards the call unchanged.
//
// Loading: the default constructor names "libCorvanCCD.so"; a host or a test may name another
// file or path. A bare name is found by the loader's search (LD_LIBRARY_PATH, the runpath, the
// loader cache), never in the working directory. Init logs "USB1 Init %d %d" with the low 32
// bits of the loader's handle (0 on failure) and errno, and on failure "USB1 Init failed: %s"
// with the loader's reason.
//
// Resolution: each entry's address is kept in an atomic, so once resolved a call costs one
// acquire load and the call itself (the legacy exposure thread polls every millisecond). A
// missing entry answers the operation's default and is looked up again at every call, so a
// library that gains it later is used. Concurrent first uses store the same address.
//
// Lifetime: owns the loaded library. Shutdown forgets every address and then unloads; later
// calls answer defaults until the next Init. There is no lock: the owner calls Init and
// Shutdown only while no other thread uses the wrapper (the facade shuts it down after every
// camera has stopped). The destructor unloads.
class VEXA_API USB1Wrapper : public IUSB1Wrapper
{
public:
    static constexpr const char* DefaultLibraryName = "libCorvanCCD.so";
    static constexpr int NmrEntries = 44;

    USB1Wrapper();
    explicit USB1Wrapper(const char* nameOrPath);
    ~USB1Wrapper();
    USB1Wrapper(const USB1Wrapper&) = delete;
    USB1Wrapper& operator=(const USB1Wrapper&) = delete;

    void Shutdown() override;
    void Init() override;

    bool DeviceIsCamera(int index) override;
    bool DeviceSerial(int index, char* text) override;
    bool DeviceName(int index, char* text) override;
    void* Connect(int index) override;
    bool Disconnect(void* handle) override;
    bool IsConnected(void* handle) override;
    int CameraSerial(void* handle, int* flags, int* serial) override;
    int ColourProperties(void* handle, CORVANCOLOURTYPE* colour, int* normalX, int* normalY,
                         int* previewX, int* previewY) override;
    int Properties(void* handle, CORVANPROPERTIES* properties) override;
    int StartExposure(void* handle, float seconds) override;
    int StopExposure(void* handle) override;
    int AbortExposure(void* handle) override;
    bool ImageReady(void* handle) override;
    int CameraState(void* handle) override;
    float ExposureTimeRemaining(void* handle) override;
    int DownloadPercent(void* handle) override;
    int GetImageData(void* handle, int* x, int* y, int* width, int* height, int* xBin,
                     int* yBin) override;
    unsigned short* ImageBuffer(void* handle) override;
    float LastExposureDuration(void* handle) override;
    const char* LastStartTime(void* handle) override;
    int LastStartTimeMilliseconds(void* handle) override;
    int Bin(void* handle, int x, int y) override;
    int GetBin(void* handle, int* x, int* y) override;
    int GetMaxBin(void* handle, int* x, int* y) override;
    int GetSubframe(void* handle, int* x, int* y, int* width, int* height) override;
    int Subframe(void* handle, int x, int y, int width, int height) override;
    int SubframePos(void* handle, int x, int y) override;
    int SubframeSize(void* handle, int width, int height) override;
    int SetSubSample(void* handle, bool on) override;
    int SetPreview(void* handle, bool on) override;
    int ExposureReadyCallback(void* handle, void* window, int message, int wParam,
                              int lParam) override;
    int Guide(void* handle, int axis) override;
    int GuidePort(void* handle, int value) override;
    int PulseGuide(void* handle, int axis, int milliseconds) override;
    int StopGuiding(void* handle) override;
    int StopGuidingBeforeDownload(void* handle, bool on) override;
    int GetGPIOInformation(void* handle, int* first, int* second) override;
    int SetGpioDirection(void* handle, int mask) override;
    int SetGpioValues(void* handle, int mask) override;
    int Amplifier(void* handle, bool on) override;
    bool GetAmplifierSwitched(void* handle) override;
    int SetAmplifierSwitched(void* handle, bool on) override;
    int ClearVRegs(void* handle) override;
    bool Ping(void* handle) override;

    // How many times an entry point has been looked up in the library (for tests).
    int NmrLookups() const { return lookups_.load(std::memory_order_relaxed); }
    bool IsLoaded() const { return library_.IsOpen(); }
    // The exported name of the entry in slot (0 .. NmrEntries - 1, in slot order after Init).
    static const char* EntryName(int slot);

private:
    template <class Fn>
    Fn Resolve(int slot);
    template <class Fn, class Result, class... Args>
    Result Invoke(int slot, Result fallback, Args... args);
    void* Lookup(int slot);

    std::string nameOrPath_;
    Platform::DynamicLibrary library_;
    std::atomic<void*> entries_[NmrEntries] = {};
    std::atomic<int> lookups_{0};
};

} // namespace VexaCore
