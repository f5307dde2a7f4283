#pragma once

#include "VexaExport.h"
#include "core/CorvanTypes.h"

namespace VexaCore {

// The legacy camera library as the system calls it: Shutdown, Init, then one operation per
// entry point of the library (see CorvanCCD.h), with the library's arguments and results
// unchanged. While no library is loaded, or when the library lacks an entry point, the
// operation answers its default: 0, false, null or 0.0.
//
// The int results are the library's own result codes (0 success). No lock: thread safety
// between cameras is the library's affair. Never deleted through this interface.
class VEXA_API IUSB1Wrapper
{
public:
    virtual void Shutdown() = 0;
    virtual void Init() = 0;

    virtual bool DeviceIsCamera(int index) = 0;
    // text holds CORVAN_TEXT_BUFFER_SIZE bytes.
    virtual bool DeviceSerial(int index, char* text) = 0;
    virtual bool DeviceName(int index, char* text) = 0;
    // The library's handle of the camera at index, null on failure.
    virtual void* Connect(int index) = 0;
    virtual bool Disconnect(void* handle) = 0;
    virtual bool IsConnected(void* handle) = 0;
    virtual int CameraSerial(void* handle, int* flags, int* serial) = 0;
    virtual int ColourProperties(void* handle, CORVANCOLOURTYPE* colour, int* normalX, int* normalY,
                                 int* previewX, int* previewY) = 0;
    virtual int Properties(void* handle, CORVANPROPERTIES* properties) = 0;
    virtual int StartExposure(void* handle, float seconds) = 0;
    virtual int StopExposure(void* handle) = 0;
    virtual int AbortExposure(void* handle) = 0;
    virtual bool ImageReady(void* handle) = 0;
    // The camera API's state numbers: 0 idle, 2 exposing, 4 downloading, 5 aborting.
    virtual int CameraState(void* handle) = 0;
    virtual float ExposureTimeRemaining(void* handle) = 0;
    virtual int DownloadPercent(void* handle) = 0;
    virtual int GetImageData(void* handle, int* x, int* y, int* width, int* height, int* xBin,
                             int* yBin) = 0;
    // The library's pixels of the last image, owned by the library.
    virtual unsigned short* ImageBuffer(void* handle) = 0;
    virtual float LastExposureDuration(void* handle) = 0;
    virtual const char* LastStartTime(void* handle) = 0;
    virtual int LastStartTimeMilliseconds(void* handle) = 0;
    virtual int Bin(void* handle, int x, int y) = 0;
    virtual int GetBin(void* handle, int* x, int* y) = 0;
    virtual int GetMaxBin(void* handle, int* x, int* y) = 0;
    virtual int GetSubframe(void* handle, int* x, int* y, int* width, int* height) = 0;
    virtual int Subframe(void* handle, int x, int y, int width, int height) = 0;
    virtual int SubframePos(void* handle, int x, int y) = 0;
    virtual int SubframeSize(void* handle, int width, int height) = 0;
    virtual int SetSubSample(void* handle, bool on) = 0;
    virtual int SetPreview(void* handle, bool on) = 0;
    virtual int ExposureReadyCallback(void* handle, void* window, int message, int wParam,
                                      int lParam) = 0;
    virtual int Guide(void* handle, int axis) = 0;
    virtual int GuidePort(void* handle, int value) = 0;
    virtual int PulseGuide(void* handle, int axis, int milliseconds) = 0;
    virtual int StopGuiding(void* handle) = 0;
    virtual int StopGuidingBeforeDownload(void* handle, bool on) = 0;
    virtual int GetGPIOInformation(void* handle, int* first, int* second) = 0;
    virtual int SetGpioDirection(void* handle, int mask) = 0;
    virtual int SetGpioValues(void* handle, int mask) = 0;
    virtual int Amplifier(void* handle, bool on) = 0;
    virtual bool GetAmplifierSwitched(void* handle) = 0;
    virtual int SetAmplifierSwitched(void* handle, bool on) = 0;
    virtual int ClearVRegs(void* handle) = 0;
    // Sends 15 to the library's diagnostic ping; true exactly when it answers 15.
    virtual bool Ping(void* handle) = 0;

protected:
    ~IUSB1Wrapper() = default;
};

} // namespace VexaCore
