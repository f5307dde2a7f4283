#pragma once

#include <array>
#include <initializer_list>
#include <mutex>
#include <string>
#include <vector>

#include "core/CorvanTypes.h"
#include "device/legacy/IUSB1Wrapper.h"
#include "support/devices/FakeScript.h"

namespace VexaTest {

// The legacy camera library as the system's wrapper presents it, for the parts above it (the
// legacy devices, lister, manager, camera and relay thread). All 46 operations are journaled
// under their interface names; a handle is journaled as the index of its camera (-1 for a
// handle this fake never gave), a float in thousandths, a pointer as its address.
//
// - Loaded switch: off at first; Init turns it on, Shutdown off. While off every operation
//   answers its default (0, false, null, 0.0) without touching its outputs, as the wrapper
//   does with no library.
// - Cameras at legacy indexes 0 to 15 with is-camera, name and serial (SetCamera); the texts
//   are cut to CORVAN_TEXT_BUFFER_SIZE - 1. DeviceName and DeviceSerial answer whether a camera
//   is at the index.
// - Connect gives a stable non-null handle per index (the same one every time), or null when
//   no camera is at the index, when the camera refuses connections, or when scripted to fail;
//   IsConnected and Disconnect follow each handle.
// - Every other result and output comes from the script of the operation's name: result for
//   int results, ok for bool ones, real for floats, values for the outputs in argument order
//   (zeros when not given), bytes for Properties (the raw 108 bytes; PushProperties) and
//   LastStartTime (the text). ImageBuffer answers the block the test set (it owns it).
//
// Never deleted through IUSB1Wrapper; owned by the test.
class FakeUSB1Wrapper : public VexaCore::IUSB1Wrapper
{
public:
    static constexpr int MaxCameras = 16;

    struct Camera
    {
        bool isCamera = true;
        std::string name;
        std::string serial;
        bool refusesConnect = false;
    };

    explicit FakeUSB1Wrapper(CallJournal* journal = nullptr, std::string label = "USB1");
    ~FakeUSB1Wrapper() = default;
    FakeUSB1Wrapper(const FakeUSB1Wrapper&) = delete;
    FakeUSB1Wrapper& operator=(const FakeUSB1Wrapper&) = delete;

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

    // --- Set-up
    void SetCamera(int index, Camera camera);
    bool Loaded() const;
    // The handle Connect gives for index (whether or not it was given yet).
    void* HandleOf(int index);
    void SetImageBuffer(unsigned short* block);
    void PushProperties(const CORVANPROPERTIES& properties, int result = 0);
    FakeScript& Script() { return script_; }

private:
    int IndexOf(void* handle);
    // Journals op with the handle's index first; answers whether the library is loaded, and
    // then the script's answer in answer.
    bool Call(const char* op, void* handle, std::vector<int64_t> ints, FakeAnswer& answer);
    // A result-only operation on a handle.
    int Result(const char* op, void* handle, std::vector<int64_t> ints = {});
    // An operation that hands out only int outputs and its result.
    int Outputs(const char* op, void* handle, std::initializer_list<int*> outputs);
    // Writes the answer's values from index first on into the outputs given.
    static void Put(const FakeAnswer& answer, std::initializer_list<int*> outputs,
                    size_t first = 0);
    static void CopyText(const std::string& text, char* out);

    FakeScript script_;
    mutable std::mutex mutex_;
    bool loaded_ = false;
    std::array<Camera, MaxCameras> cameras_{};
    std::array<bool, MaxCameras> connected_{};
    // The handles are the addresses of these bytes.
    std::array<unsigned char, MaxCameras> handles_{};
    unsigned short* imageBuffer_ = nullptr;
    std::string lastStartTime_;
};

}   // namespace VexaTest
