#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <initializer_list>
#include <map>
#include <mutex>

#include "VexaExport.h"
#include "core/containers/VexaList.h"
#include "core/threading/VexaLock.h"
#include "core/threading/VexaWorker.h"
#include "core/time/StopWatch.h"
#include "remote/message/IVexaMessage.h"
#include "remote/message/VexaMessageParser.h"
#include "remote/message/VexaMessageSender.h"
#include "remote/net/ClientSocket.h"
#include "remote/wrapper/ISkyloWrapper.h"
#include "remote/wrapper/SkyloReply.h"

namespace VexaCore {

struct SkyloWrapperTestAccess;

// The client of the remote camera service over one TCP connection: every operation is one
// request and its matching reply (same ClassID and MethodID), exchanged by SendAndWait.
//
// Ownership: the wrapper owns its client socket, sender, parser, the replies received and not
// yet taken, and its keep-alive worker. The host builds it, calls SetConnection and, before the
// delete, Shutdown(true); the delete also works without it.
//
// Locks: the wrapper lock (recursive) is held for a whole operation and for each keep-alive
// pass, so one exchange runs at a time on the connection; it sits below the camera locks and
// above the logger's. SetConnection takes it only for its set-up steps, not while it waits for
// the connection. IsInit, RefreshDevicesCount and the reply limit are atomics and take no lock.
//
// The wait for a reply ends without one (the operation answers its no-reply values) when the
// connection is lost or the peer closed it, when Shutdown or destruction begins, or when no
// byte has arrived for the reply limit (the connection is then closed, so that a late reply
// cannot answer a later request with the same ids). A wait never reconnects; the next
// operation does, at most once a second. Whenever the connection is lost, closed or replaced,
// the parser is reset and the replies still held are freed.
//
// The keep-alive thread ("SkyloWrapper") polls the remote device count (method 214) about once
// a second while configured, under the wrapper lock; RefreshDevicesCount answers the last count.
class VEXA_API SkyloWrapper final : public ISkyloWrapper
{
public:
    // A service's Connect can take tens of seconds, and an image reply keeps bytes flowing.
    static constexpr int DefaultReplyTimeoutMS = 60000;
    static constexpr int KeepAlivePauseMS = 1000;
    static constexpr int DefaultShutdownRounds = 100;
    static constexpr int DeviceCountMethod = 214;

    // Builds the members and starts the keep-alive thread; does not connect.
    SkyloWrapper();
    // Shutdown's steps, then waits for the keep-alive thread beyond any bound, then frees the
    // replies still held.
    ~SkyloWrapper();
    SkyloWrapper(const SkyloWrapper&) = delete;
    SkyloWrapper& operator=(const SkyloWrapper&) = delete;

    // The longest silence, in ms, while waiting for a reply; 0 or less: no limit.
    void SetReplyTimeoutMS(int ms) { replyTimeoutMs_.store(ms); }
    int GetReplyTimeoutMS() const { return replyTimeoutMs_.load(); }
    // The client socket's connect and send time-outs.
    void SetConnectTimeoutMS(int ms);
    void SetSendTimeoutMS(int ms);

    // Sends request (owned, freed in every case) and answers the matching reply, which the
    // caller frees, or null. Connects first when not connected (throttled). Takes the wrapper
    // lock.
    IVexaMessage* SendAndWait(IVexaMessage* request);
    // The client socket's received bytes: into the parser; restarts the reply limit.
    void OnBytesReceived(const char* bytes, int count);
    // A parsed frame: a copy of it joins the replies.
    void OnMessageReceived(IVexaMessage* message);

    // ISkyloWrapper
    void Shutdown(bool wait) override;
    void SetConnection(const char* host, int port) override;
    bool IsInit() override { return configured_.load(); }
    int APIVersion() override;
    int DLLVersion() override;
    int DeviceCount() override;
    bool DeviceIsPresent(int index) override;
    bool DevicePresent(int index) override;
    bool DeviceInUse(int index) override;
    bool DeviceName(int index, char* name) override;
    bool DeviceSerial(int index, char* serial) override;
    bool DeviceIsCamera(int index) override;
    bool DeviceHasFilterWheel(int index) override;
    bool DeviceHasGuidePort(int index) override;
    int DeviceGetVIDPID(int index, int* vid, int* pid) override;
    void* Connect(int index) override;
    bool IsConnected(void* handle) override;
    bool Disconnect(void* handle) override;
    int RefreshDevicesCount() override { return deviceCount_.load(); }
    int CameraSerial(void* handle, int* flags, int* serial) override;
    int ColourProperties(void* handle, CORVANCOLOURTYPE* type, int* normalX, int* normalY,
                         int* previewX, int* previewY) override;
    int Properties(void* handle, CORVANPROPERTIES* properties) override;
    int CameraConnectionState(void* handle, CORVANCONNECTIONSTATE* state) override;
    int Bin(void* handle, int x, int y) override;
    int GetBin(void* handle, int* x, int* y) override;
    int GetMaxBin(void* handle, int* x, int* y) override;
    int GetSubframe(void* handle, int* x, int* y, int* width, int* height) override;
    int Subframe(void* handle, int x, int y, int width, int height) override;
    int SubframePos(void* handle, int x, int y) override;
    int SubframeSize(void* handle, int width, int height) override;
    int SetSubSample(void* handle, bool on) override;
    bool ContinuousExposingModeSupported(void* handle) override;
    bool GetContinuousExposingMode(void* handle) override;
    int SetContinuousExposingMode(void* handle, bool on) override;
    bool GetDarkMode(void* handle) override;
    int SetDarkMode(void* handle, bool on) override;
    int SetPreview(void* handle, bool on) override;
    int AutoAdjustBlackLevel(void* handle, bool on) override;
    int PrechargeMode(void* handle, int mode) override;
    int EightBitMode(void* handle, bool on) override;
    int GetEightBitMode(void* handle, bool* on) override;
    int StartOverlappedExposure(void* handle) override;
    bool OverlappedExposureValid(void* handle) override;
    int SetOverlappedExposureTime(void* handle, float seconds) override;
    int TriggeredExposure(void* handle, bool on) override;
    int GetProcessing(void* handle) override;
    int SetProcessing(void* handle, int flags) override;
    int StartExposure(void* handle, float seconds) override;
    int StartExposureMS(void* handle, int ms) override;
    int AbortExposure(void* handle) override;
    int StopExposure(void* handle) override;
    bool ImageReady(void* handle) override;
    int CameraState(void* handle) override;
    float ExposureTimeRemaining(void* handle) override;
    int DownloadPercent(void* handle) override;
    int GetImageData(void* handle, int* x, int* y, int* width, int* height, int* binX,
                     int* binY) override;
    void ImageBuffer(void* handle, int* count, unsigned char* buffer) override;
    float LastExposureDuration(void* handle) override;
    bool LastStartTime(void* handle, char* text) override;
    int LastStartTimeMilliseconds(void* handle) override;
    int ClearVReg(void* handle) override;
    int Amplifier(void* handle, bool on) override;
    bool GetAmplifierSwitched(void* handle) override;
    int SetAmplifierSwitched(void* handle, bool on) override;
    bool HasCameraSpecificOption(void* handle, unsigned short id) override;
    int CameraSpecificOptionGetData(void* handle, unsigned short id, unsigned char* data, int size,
                                    int& actual) override;
    int CameraSpecificOptionSetData(void* handle, unsigned short id, unsigned char* data,
                                    int count) override;
    int SetColumnRepairColumns(void* handle, int n, unsigned short* columns) override;
    int GetColumnRepairColumns(void* handle, int* n, unsigned short* columns) override;
    int ClearColumnRepairColumns(void* handle) override;
    int SetColumnRepairFixColumns(void* handle, bool on) override;
    int GetColumnRepairFixColumns(void* handle, bool* on) override;
    int GetColumnRepairCanFixColumns(void* handle, bool* can) override;
    int CanInteractWithEEPROM(void* handle, bool* can) override;
    int WriteToEEPROM(void* handle, char* key, int address, int count,
                      const unsigned char* bytes) override;
    int ReadFromEEPROM(void* handle, char* key, int address, int count,
                       unsigned char* bytes) override;
    int FilterWheelInfo(void* handle, int* positions, int* moving, int* current,
                        int* target) override;
    int FilterWheelMove(void* handle, int position) override;
    bool EFWIsPresent(int index) override;
    int EFWGetDeviceDetails(int index, CORVANEFWTYPE* type, char* name) override;
    void* EFWConnect(int index) override;
    bool EFWIsConnected(void* handle) override;
    int EFWDisconnect(void* handle) override;
    int EFWGetDetails(void* handle, CORVANEFWTYPE* type, char* name) override;
    int EFWNmrPosition(void* handle, int* n) override;
    int EFWSetPosition(void* handle, int position) override;
    int EFWGetPosition(void* handle, int* position, bool* moving) override;
    bool CanUploadFirmware(void* handle) override;
    int UploadFirmware(void* handle, char* path, char* key) override;
    int GetGain(void* handle, bool preview, int* gain, int* offset) override;
    int SetGain(void* handle, bool preview, int gain, int offset) override;
    int GetGpioInformation(void* handle, int* a, int* b) override;
    int SetGpioDirection(void* handle, int direction) override;
    int SetGpioValues(void* handle, int values) override;
    int Guide(void* handle, int direction) override;
    int GuidePort(void* handle, int port) override;
    int PulseGuide(void* handle, int direction, int ms) override;
    int StopGuiding(void* handle) override;
    int StopGuidingBeforeDownload(void* handle, bool on) override;
    int GetLensAperture(void* handle, int* aperture) override;
    int GetLensFocus(void* handle, int* focus) override;
    int GetLensLimits(void* handle, int* minAperture, int* maxAperture, int* minFocus,
                      int* maxFocus) override;
    int InitializeLens(void* handle) override;
    int SetLensAperture(void* handle, int aperture) override;
    int SetLensFocus(void* handle, int focus) override;
    int CanControlShutter(void* handle, bool* can) override;
    int OpenShutter(void* handle) override;
    int CloseShutter(void* handle) override;
    int CanSetShutterSpeed(void* handle, bool* can) override;
    int GetShutterSpeed(void* handle, int* speed) override;
    int SetShutterSpeed(void* handle, int speed) override;
    int TemperatureSensorInfo(void* handle, int sensor, int* value) override;
    int SetCooling(void* handle, int value) override;
    int SetCoolingPower(void* handle, int power) override;
    int CoolingInfo(void* handle, int* flags, int* level, int* minimum, int* maximum,
                    int* setPoint) override;
    int CoolerWarmUp(void* handle) override;
    int GetWindowHeaterPower(void* handle, int* power) override;
    int SetWindowHeaterPower(void* handle, int power) override;
    void ImageBuffer(void* handle, int* count, unsigned char* buffer, int capacity) override;

private:
    friend struct SkyloWrapperTestAccess;

    // The int operations' answer when no reply comes.
    static constexpr int NoReply = 7;
    // What the checked requests answer for bad caller input; nothing is sent.
    static constexpr int BadArguments = 1;

    // (for tests) A wrapper whose Shutdown(true) polls the keep-alive's end shutdownRounds
    // times, reached through the tests' friend access: a Shutdown that gives up cannot be shown
    // otherwise without waiting out its 10 s.
    explicit SkyloWrapper(int shutdownRounds);

    // One exchange for an operation: sends request (owned) when configured and answers the
    // reply to read (none when not configured or no reply came). The caller holds the lock.
    SkyloReply Ask(IVexaMessage* request);
    // The shapes most rows share; each takes the lock. R: the int32 at 0, else noReply.
    int AskResult(IVexaMessage* request, int noReply = NoReply);
    // B: the byte at 0, else false.
    bool AskBool(IVexaMessage* request);
    // R, then the outputs' int32s at 4, 8, ...; without the whole layout: noReply, outputs 0.
    int AskInts(IVexaMessage* request, std::initializer_list<int*> outputs, int noReply = NoReply);
    // R, then the bool byte at 4; without it: 7 and false.
    int AskFlag(IVexaMessage* request, bool* output);
    // The float at 0, else 0.0.
    float AskFloat(IVexaMessage* request);
    // R, the type at 4 and the name text at 8 (EFWGetDeviceDetails, EFWGetDetails).
    int AskWheelDetails(IVexaMessage* request, CORVANEFWTYPE* type, char* name);
    // B, then the text at 1 (DeviceName, DeviceSerial).
    bool AskDeviceText(IVexaMessage* request, char* text);

    void KeepAliveThread();
    void RunPassHook();
    // True when waits must end now: Shutdown is under way or destruction has begun.
    bool WaitsMustEnd() const { return endingWaits_.load() > 0; }
    // The first reply in the list that matches header (taken, owned by the caller); the
    // replies before it are freed.
    IVexaMessage* TakeReply(const IVexaMessageHeader* header);
    // Closes the connection, then DropStale.
    void CloseConnection();
    // Parser back to its start, replies freed: nothing of an old connection answers later.
    void DropStale();
    void FreeReplies();
    // The bytes ImageBuffer copies at most for handle: 2 × width × height of its last complete
    // GetImageData reply, 0 without one.
    int ImageCapacity(void* handle) const;

    // In construction order: the sender borrows the client socket.
    ClientSocket client_;
    VexaMessageSender sender_;
    VexaMessageParser parser_;
    VexaList<IVexaMessage*> replies_;
    VexaLock lock_;
    std::atomic<bool> configured_{false};
    std::atomic<int> deviceCount_{0};

    std::atomic<int> replyTimeoutMs_{DefaultReplyTimeoutMS};
    // Restarted by each send and each run of received bytes (under the lock).
    StopWatch replyWatch_;
    // Shutdowns under way, plus one for ever once destruction has begun.
    std::atomic<int> endingWaits_{0};
    // Under the lock: image bytes by handle (its low 32 bits).
    std::map<uint32_t, int64_t> imageBytes_;

    // (for tests) The keep-alive's passes, and a hook run at the start of each, outside the
    // wrapper lock and under its own, reached through the tests' friend access: the thread runs
    // on its own clock and takes no injected callable, so without them a test could only wait
    // and guess when a pass has run or hold one while it shuts the wrapper down.
    std::atomic<int> passes_{0};
    std::mutex hookMutex_;
    std::function<void()> passHook_;

    // Last, after every member its thread uses (the destructor joins it first all the same).
    // Its run and stopped flags are the keep-alive's running and finished.
    VexaWorker worker_;
};

}   // namespace VexaCore
