/*
 * Binds each camera operation to a function exported by a library loaded at run time. An operation
 * passes its slot and a fallback to Invoke, which gets the address from Resolve; Resolve reads the
 * cached entry and turns to Lookup only when that is null. The slot number links the enum, the
 * name table and the address cache, so the three must stay in step. Operations may be called
 * before Init or after Shutdown and then return their fallbacks.
 */
#include "device/legacy/USB1Wrapper.h"

#include <cstdint>

#include "core/diagnostics/DebugHelper.h"
#include "device/legacy/CorvanCCD.h"

namespace VexaCore {

namespace {

// The slots of the entry points, in the library interface's order.
enum Slot : int
{
    // Numbering starts at 0 and has no gaps, because the values index both kEntryNames and
    // entries_.
    kDeviceIsCamera,
    kDeviceSerial,
    kDeviceName,
    kConnect,
    kDisconnect,
    kIsConnected,
    kCameraSerial,
    kColourProperties,
    kProperties,
    kStartExposure,
    kStopExposure,
    kAbortExposure,
    kImageReady,
    kCameraState,
    kExposureTimeRemaining,
    kDownloadPercent,
    kGetImageData,
    kImageBuffer,
    kLastExposureDuration,
    kLastStartTime,
    kLastStartTimeMilliseconds,
    kBin,
    kGetBin,
    kGetMaxBin,
    kGetSubframe,
    kSubframe,
    kSubframePos,
    kSubframeSize,
    kSetSubSample,
    kSetPreview,
    kExposureReadyCallback,
    kGuide,
    kGuidePort,
    kPulseGuide,
    kStopGuiding,
    kStopGuidingBeforeDownload,
    kGetGPIOInformation,
    kSetGpioDirection,
    kSetGpioValues,
    kAmplifier,
    kGetAmplifierSwitched,
    kSetAmplifierSwitched,
    kClearVRegs,
    kPing,
    // Must stay last: kPing is 43, which makes this 44, the size of both arrays.
    kSlotCount
};

// Catches a slot added without resizing entries_. It compares counts only, so two swapped names
// would still compile.
static_assert(kSlotCount == USB1Wrapper::NmrEntries, "one slot per entry point");

// Position is the sole link to Slot: kConnect is 3, and element 3 is "CorvanConnect". A new entry
// goes at the same place in both lists.
constexpr const char* kEntryNames[kSlotCount] = {
    "CorvanDeviceIsCamera",
    "CorvanDeviceSerial",
    "CorvanDeviceName",
    "CorvanConnect",
    "CorvanDisconnect",
    "CorvanIsConnected",
    "CorvanCameraSerial",
    "CorvanColourProperties",
    "CorvanProperties",
    "CorvanStartExposure",
    "CorvanStopExposure",
    "CorvanAbortExposure",
    "CorvanImageReady",
    "CorvanCameraState",
    "CorvanExposureTimeRemaining",
    "CorvanDownloadPercent",
    "CorvanGetImageData",
    "CorvanImageBuffer",
    "CorvanLastExposureDuration",
    "CorvanLastStartTime",
    "CorvanLastStartTimeMilliseconds",
    "CorvanBin",
    "CorvanGetBin",
    "CorvanGetMaxBin",
    "CorvanGetSubframe",
    "CorvanSubframe",
    "CorvanSubframePos",
    "CorvanSubframeSize",
    "CorvanSetSubSample",
    "CorvanSetPreview",
    "CorvanExposureReadyCallback",
    "CorvanGuide",
    "CorvanGuidePort",
    "CorvanPulseGuide",
    "CorvanStopGuiding",
    "CorvanStopGuidingBeforeDownload",
    "CorvanGetGpioInformation",
    "CorvanSetGpioDirection",
    "CorvanSetGpioValues",
    "CorvanAmplifier",
    "CorvanGetAmplifierSwitched",
    "CorvanSetAmplifierSwitched",
    "CorvanClearVRegs",
    "CorvanDiagnosticPing",
};

// What the diagnostic ping sends and a healthy camera echoes.
constexpr int kPingValue = 15;

} // namespace

USB1Wrapper::USB1Wrapper() : USB1Wrapper(DefaultLibraryName)
{
}

// A null name selects the default library. The text is copied into a string, so the caller's
// buffer need not outlive the constructor. Nothing is loaded until Init.
USB1Wrapper::USB1Wrapper(const char* nameOrPath)
    : nameOrPath_(nameOrPath != nullptr ? nameOrPath : DefaultLibraryName)
{
}

USB1Wrapper::~USB1Wrapper()
{
    Shutdown();
}

// Both ends are checked, so -1 and 44 answer null instead of reading outside the table.
const char* USB1Wrapper::EntryName(int slot)
{
    return slot >= 0 && slot < kSlotCount ? kEntryNames[slot] : nullptr;
}

void USB1Wrapper::Init()
{
    // A repeated Init on a loaded library neither reopens nor logs, and the cached addresses stay
    // valid. After a failed load the next Init tries again.
    if (library_.IsOpen())
        return;
    library_.Open(nameOrPath_.c_str());
    // The pointer goes through an integer of its own width before being narrowed to suit %d: a
    // handle of 0x7F0000001000 is logged as 4096.
    const auto handle = reinterpret_cast<std::uintptr_t>(library_.Handle());
    const IVexaDebug* log = DebugHelper::App();
    log->WriteLine("USB1 Init %d %d", static_cast<int>(static_cast<std::uint32_t>(handle)),
                   library_.LastErrno());
    // Failure is only logged, since Init returns nothing; a caller learns of it from IsLoaded.
    if (!library_.IsOpen())
        log->WriteLine("USB1 Init failed: %s", library_.LastError().c_str());
}

void USB1Wrapper::Shutdown()
{
    // Addresses first: none may outlive the mapping they point into.
    for (std::atomic<void*>& entry : entries_)
        entry.store(nullptr, std::memory_order_release);
    library_.Close();
}

// The slow path behind Resolve. The slot is not range-checked here, so callers must pass a Slot
// constant below kSlotCount.
void* USB1Wrapper::Lookup(int slot)
{
    // Returns before counting, so calls made while nothing is loaded leave NmrLookups unchanged.
    if (!library_.IsOpen())
        return nullptr;
    // Relaxed order is enough because no other data is published through this counter.
    lookups_.fetch_add(1, std::memory_order_relaxed);
    void* address = library_.Symbol(kEntryNames[slot]);
    // Only a found address is cached. Null keeps its single meaning in entries_, not resolved yet,
    // which is what makes Resolve ask again.
    if (address != nullptr)
        entries_[slot].store(address, std::memory_order_release);
    return address;
}

// Fn must be the exact function type of the entry in this slot. The cast cannot check it, and a
// mismatched pair would call the library with the wrong signature.
template <class Fn>
Fn USB1Wrapper::Resolve(int slot)
{
    // The acquire load pairs with the release store in Lookup.
    void* address = entries_[slot].load(std::memory_order_acquire);
    if (address == nullptr)
        address = Lookup(slot);
    return reinterpret_cast<Fn>(address);
}

// Callers name only Fn; Result is deduced from the fallback and so fixes the return type. That is
// why float operations pass 0.0f: with a plain 0, Result would be int and 2.7 would come back as
// 2. Pointer operations cast their nullptr for the same reason, as a bare one would deduce
// std::nullptr_t.
template <class Fn, class Result, class... Args>
Result USB1Wrapper::Invoke(int slot, Result fallback, Args... args)
{
    Fn entry = Resolve<Fn>(slot);
    return entry != nullptr ? entry(args...) : fallback;
}

bool USB1Wrapper::DeviceIsCamera(int index)
{
    // With no library loaded every index answers false, so a lister's probe simply finds no
    // cameras.
    return Invoke<CorvanDeviceIsCameraFn>(kDeviceIsCamera, false, index);
}

bool USB1Wrapper::DeviceSerial(int index, char* text)
{
    // When the entry is missing, text is left unwritten, so the caller has to give the buffer its
    // initial contents.
    return Invoke<CorvanDeviceSerialFn>(kDeviceSerial, false, index, text);
}

bool USB1Wrapper::DeviceName(int index, char* text)
{
    return Invoke<CorvanDeviceNameFn>(kDeviceName, false, index, text);
}

void* USB1Wrapper::Connect(int index)
{
    // Null here means either that the entry is missing or that the library itself returned null.
    return Invoke<CorvanConnectFn>(kConnect, static_cast<void*>(nullptr), index);
}

bool USB1Wrapper::Disconnect(void* handle)
{
    return Invoke<CorvanDisconnectFn>(kDisconnect, false, handle);
}

bool USB1Wrapper::IsConnected(void* handle)
{
    return Invoke<CorvanIsConnectedFn>(kIsConnected, false, handle);
}

int USB1Wrapper::CameraSerial(void* handle, int* flags, int* serial)
{
    // The fallback 0 comes with flags and serial untouched; the other operations with output
    // pointers behave alike.
    return Invoke<CorvanCameraSerialFn>(kCameraSerial, 0, handle, flags, serial);
}

int USB1Wrapper::ColourProperties(void* handle, CORVANCOLOURTYPE* colour, int* normalX,
                                  int* normalY, int* previewX, int* previewY)
{
    return Invoke<CorvanColourPropertiesFn>(kColourProperties, 0, handle, colour, normalX, normalY,
                                            previewX, previewY);
}

int USB1Wrapper::Properties(void* handle, CORVANPROPERTIES* properties)
{
    return Invoke<CorvanPropertiesFn>(kProperties, 0, handle, properties);
}

int USB1Wrapper::StartExposure(void* handle, float seconds)
{
    return Invoke<CorvanStartExposureFn>(kStartExposure, 0, handle, seconds);
}

int USB1Wrapper::StopExposure(void* handle)
{
    return Invoke<CorvanStopExposureFn>(kStopExposure, 0, handle);
}

int USB1Wrapper::AbortExposure(void* handle)
{
    return Invoke<CorvanAbortExposureFn>(kAbortExposure, 0, handle);
}

bool USB1Wrapper::ImageReady(void* handle)
{
    return Invoke<CorvanImageReadyFn>(kImageReady, false, handle);
}

int USB1Wrapper::CameraState(void* handle)
{
    // A 0 from a missing entry looks the same as a 0 returned by the library.
    return Invoke<CorvanCameraStateFn>(kCameraState, 0, handle);
}

float USB1Wrapper::ExposureTimeRemaining(void* handle)
{
    return Invoke<CorvanExposureTimeRemainingFn>(kExposureTimeRemaining, 0.0f, handle);
}

int USB1Wrapper::DownloadPercent(void* handle)
{
    return Invoke<CorvanDownloadPercentFn>(kDownloadPercent, 0, handle);
}

int USB1Wrapper::GetImageData(void* handle, int* x, int* y, int* width, int* height, int* xBin,
                              int* yBin)
{
    return Invoke<CorvanGetImageDataFn>(kGetImageData, 0, handle, x, y, width, height, xBin, yBin);
}

unsigned short* USB1Wrapper::ImageBuffer(void* handle)
{
    // The library's own pointer is passed on without a copy, so this class neither owns nor frees
    // the pixels.
    return Invoke<CorvanImageBufferFn>(kImageBuffer, static_cast<unsigned short*>(nullptr), handle);
}

float USB1Wrapper::LastExposureDuration(void* handle)
{
    return Invoke<CorvanLastExposureDurationFn>(kLastExposureDuration, 0.0f, handle);
}

const char* USB1Wrapper::LastStartTime(void* handle)
{
    // The text is not copied either, and a missing entry gives null rather than an empty string.
    return Invoke<CorvanLastStartTimeFn>(kLastStartTime, static_cast<const char*>(nullptr), handle);
}

int USB1Wrapper::LastStartTimeMilliseconds(void* handle)
{
    return Invoke<CorvanLastStartTimeMillisecondsFn>(kLastStartTimeMilliseconds, 0, handle);
}

int USB1Wrapper::Bin(void* handle, int x, int y)
{
    return Invoke<CorvanBinFn>(kBin, 0, handle, x, y);
}

int USB1Wrapper::GetBin(void* handle, int* x, int* y)
{
    return Invoke<CorvanGetBinFn>(kGetBin, 0, handle, x, y);
}

int USB1Wrapper::GetMaxBin(void* handle, int* x, int* y)
{
    return Invoke<CorvanGetMaxBinFn>(kGetMaxBin, 0, handle, x, y);
}

int USB1Wrapper::GetSubframe(void* handle, int* x, int* y, int* width, int* height)
{
    return Invoke<CorvanGetSubframeFn>(kGetSubframe, 0, handle, x, y, width, height);
}

int USB1Wrapper::Subframe(void* handle, int x, int y, int width, int height)
{
    return Invoke<CorvanSubframeFn>(kSubframe, 0, handle, x, y, width, height);
}

int USB1Wrapper::SubframePos(void* handle, int x, int y)
{
    return Invoke<CorvanSubframePosFn>(kSubframePos, 0, handle, x, y);
}

int USB1Wrapper::SubframeSize(void* handle, int width, int height)
{
    return Invoke<CorvanSubframeSizeFn>(kSubframeSize, 0, handle, width, height);
}

int USB1Wrapper::SetSubSample(void* handle, bool on)
{
    return Invoke<CorvanSetSubSampleFn>(kSetSubSample, 0, handle, on);
}

int USB1Wrapper::SetPreview(void* handle, bool on)
{
    return Invoke<CorvanSetPreviewFn>(kSetPreview, 0, handle, on);
}

int USB1Wrapper::ExposureReadyCallback(void* handle, void* window, int message, int wParam,
                                       int lParam)
{
    // The window pointer and message values are handed over as they are; nothing is kept here for
    // the callback.
    return Invoke<CorvanExposureReadyCallbackFn>(kExposureReadyCallback, 0, handle, window, message,
                                                 wParam, lParam);
}

int USB1Wrapper::Guide(void* handle, int axis)
{
    return Invoke<CorvanGuideFn>(kGuide, 0, handle, axis);
}

int USB1Wrapper::GuidePort(void* handle, int value)
{
    return Invoke<CorvanGuidePortFn>(kGuidePort, 0, handle, value);
}

int USB1Wrapper::PulseGuide(void* handle, int axis, int milliseconds)
{
    return Invoke<CorvanPulseGuideFn>(kPulseGuide, 0, handle, axis, milliseconds);
}

int USB1Wrapper::StopGuiding(void* handle)
{
    return Invoke<CorvanStopGuidingFn>(kStopGuiding, 0, handle);
}

int USB1Wrapper::StopGuidingBeforeDownload(void* handle, bool on)
{
    return Invoke<CorvanStopGuidingBeforeDownloadFn>(kStopGuidingBeforeDownload, 0, handle, on);
}

int USB1Wrapper::GetGPIOInformation(void* handle, int* first, int* second)
{
    // The enumerator's spelling has no effect on the lookup, which uses the table's
    // "CorvanGetGpioInformation".
    return Invoke<CorvanGetGpioInformationFn>(kGetGPIOInformation, 0, handle, first, second);
}

int USB1Wrapper::SetGpioDirection(void* handle, int mask)
{
    return Invoke<CorvanSetGpioDirectionFn>(kSetGpioDirection, 0, handle, mask);
}

int USB1Wrapper::SetGpioValues(void* handle, int mask)
{
    return Invoke<CorvanSetGpioValuesFn>(kSetGpioValues, 0, handle, mask);
}

int USB1Wrapper::Amplifier(void* handle, bool on)
{
    return Invoke<CorvanAmplifierFn>(kAmplifier, 0, handle, on);
}

bool USB1Wrapper::GetAmplifierSwitched(void* handle)
{
    return Invoke<CorvanGetAmplifierSwitchedFn>(kGetAmplifierSwitched, false, handle);
}

int USB1Wrapper::SetAmplifierSwitched(void* handle, bool on)
{
    return Invoke<CorvanSetAmplifierSwitchedFn>(kSetAmplifierSwitched, 0, handle, on);
}

int USB1Wrapper::ClearVRegs(void* handle)
{
    return Invoke<CorvanClearVRegsFn>(kClearVRegs, 0, handle);
}

bool USB1Wrapper::Ping(void* handle)
{
    // The fallback 0 differs from kPingValue, so a missing entry reads as a failed ping. An echo
    // of 15 gives true, and 14 gives false.
    return Invoke<CorvanDiagnosticPingFn>(kPing, 0, handle, kPingValue) == kPingValue;
}

} // namespace VexaCore
