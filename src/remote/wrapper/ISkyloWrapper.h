#pragma once

#include "VexaExport.h"
#include "core/CorvanTypes.h"

namespace VexaCore {

// The client of the remote camera service as its callers see it: the device queries by remote
// index, then the per-camera operations, which take the camera's remote handle (the one Connect
// answers) first. Each operation is one request and one reply; when no reply comes (not
// configured, no connection, connection lost, no answer in time) the operation answers its
// no-reply value: 7 for the int operations unless noted, false, null or 0.0, with its outputs set
// as noted. A reply's result code is passed on as it comes.
//
// A null output pointer is never written. Outputs not marked "untouched" are written whether a
// reply came or not. A reply that does not hold the operation's whole layout, or whose counted
// item does not fit the caller's buffer, is treated as no reply: nothing is cut.
//
// Handles travel as their low 32 bits.
//
// Lifetime: the host deletes the SkyloWrapper it built; nobody deletes through this interface,
// which is why its destructor is protected and not virtual.
class VEXA_API ISkyloWrapper
{
public:
    // Every text buffer a caller hands over holds this many bytes (99 characters and the
    // terminator); a longer text is refused.
    static constexpr int TextCapacity = 100;
    // GetColumnRepairColumns' buffer holds this many columns.
    static constexpr int ColumnCapacity = 1000;

    // Slot 0. Ends the keep-alive thread and closes the connection; with wait, waits up to 10 s
    // for the thread to end. A wait for a reply in progress ends at once.
    virtual void Shutdown(bool wait) = 0;
    // Slot 1. Where the service is; connects and waits up to about a second for the connection.
    virtual void SetConnection(const char* host, int port) = 0;
    // Slot 2. SetConnection has been called.
    virtual bool IsInit() = 0;

    // Library versions; no reply: -1.
    virtual int APIVersion() = 0;
    virtual int DLLVersion() = 0;

    // Remote devices by index.
    virtual int DeviceCount() = 0;   // no reply: 0
    virtual bool DeviceIsPresent(int index) = 0;
    virtual bool DevicePresent(int index) = 0;
    virtual bool DeviceInUse(int index) = 0;
    // name (TextCapacity bytes) receives the device's name whatever the result; no reply: empty.
    virtual bool DeviceName(int index, char* name) = 0;
    // serial (TextCapacity bytes), as DeviceName.
    virtual bool DeviceSerial(int index, char* serial) = 0;
    virtual bool DeviceIsCamera(int index) = 0;
    virtual bool DeviceHasFilterWheel(int index) = 0;
    virtual bool DeviceHasGuidePort(int index) = 0;
    // No reply: 0, vid and pid 0.
    virtual int DeviceGetVIDPID(int index, int* vid, int* pid) = 0;
    // The camera's remote handle (the service's int32, sign-extended); no reply: null.
    virtual void* Connect(int index) = 0;
    virtual bool IsConnected(void* handle) = 0;
    virtual bool Disconnect(void* handle) = 0;
    // The device count of the last keep-alive reply; no traffic, no lock.
    virtual int RefreshDevicesCount() = 0;

    // Camera identity. No reply: the int outputs 0; the record untouched; the state
    // CORVAN_REMOVED.
    virtual int CameraSerial(void* handle, int* flags, int* serial) = 0;
    virtual int ColourProperties(void* handle, CORVANCOLOURTYPE* type, int* normalX, int* normalY,
                                 int* previewX, int* previewY) = 0;
    virtual int Properties(void* handle, CORVANPROPERTIES* properties) = 0;
    virtual int CameraConnectionState(void* handle, CORVANCONNECTIONSTATE* state) = 0;

    // Binning, subframe and modes. No reply: the outputs 0 or false.
    virtual int Bin(void* handle, int x, int y) = 0;
    virtual int GetBin(void* handle, int* x, int* y) = 0;
    virtual int GetMaxBin(void* handle, int* x, int* y) = 0;
    virtual int GetSubframe(void* handle, int* x, int* y, int* width, int* height) = 0;
    virtual int Subframe(void* handle, int x, int y, int width, int height) = 0;
    virtual int SubframePos(void* handle, int x, int y) = 0;
    virtual int SubframeSize(void* handle, int width, int height) = 0;
    virtual int SetSubSample(void* handle, bool on) = 0;
    virtual bool ContinuousExposingModeSupported(void* handle) = 0;
    virtual bool GetContinuousExposingMode(void* handle) = 0;
    virtual int SetContinuousExposingMode(void* handle, bool on) = 0;
    virtual bool GetDarkMode(void* handle) = 0;
    virtual int SetDarkMode(void* handle, bool on) = 0;
    virtual int SetPreview(void* handle, bool on) = 0;
    virtual int AutoAdjustBlackLevel(void* handle, bool on) = 0;
    virtual int PrechargeMode(void* handle, int mode) = 0;
    virtual int EightBitMode(void* handle, bool on) = 0;
    virtual int GetEightBitMode(void* handle, bool* on) = 0;
    virtual int StartOverlappedExposure(void* handle) = 0;
    virtual bool OverlappedExposureValid(void* handle) = 0;
    virtual int SetOverlappedExposureTime(void* handle, float seconds) = 0;
    virtual int TriggeredExposure(void* handle, bool on) = 0;
    virtual int GetProcessing(void* handle) = 0;
    virtual int SetProcessing(void* handle, int flags) = 0;

    // Exposure and image. The float results answer 0.0 without a reply.
    virtual int StartExposure(void* handle, float seconds) = 0;
    virtual int StartExposureMS(void* handle, int ms) = 0;
    virtual int AbortExposure(void* handle) = 0;
    virtual int StopExposure(void* handle) = 0;
    virtual bool ImageReady(void* handle) = 0;
    virtual int CameraState(void* handle) = 0;
    virtual float ExposureTimeRemaining(void* handle) = 0;
    virtual int DownloadPercent(void* handle) = 0;
    // Also sizes ImageBuffer's copy: 2 × width × height bytes of the last complete reply.
    virtual int GetImageData(void* handle, int* x, int* y, int* width, int* height, int* binX,
                             int* binY) = 0;
    // Copies the image into buffer, which must hold the 2 × width × height bytes of this
    // handle's last complete GetImageData reply (none yet: nothing is copied); count receives
    // the bytes copied. No reply, or an image larger than that: count 0, buffer untouched.
    virtual void ImageBuffer(void* handle, int* count, unsigned char* buffer) = 0;
    virtual float LastExposureDuration(void* handle) = 0;
    // text (TextCapacity bytes) receives the start time; true whenever a reply came.
    // No reply: false, text empty.
    virtual bool LastStartTime(void* handle, char* text) = 0;
    virtual int LastStartTimeMilliseconds(void* handle) = 0;
    virtual int ClearVReg(void* handle) = 0;

    // Amplifier.
    virtual int Amplifier(void* handle, bool on) = 0;
    virtual bool GetAmplifierSwitched(void* handle) = 0;
    virtual int SetAmplifierSwitched(void* handle, bool on) = 0;

    // Camera-specific options. GetData: data holds size bytes; actual receives the bytes
    // copied, 0 when the result is not 0 or no reply came (data untouched then). A negative
    // size, a negative count, or null data with a positive count answer 1 and send nothing.
    virtual bool HasCameraSpecificOption(void* handle, unsigned short id) = 0;
    virtual int CameraSpecificOptionGetData(void* handle, unsigned short id, unsigned char* data,
                                            int size, int& actual) = 0;
    virtual int CameraSpecificOptionSetData(void* handle, unsigned short id, unsigned char* data,
                                            int count) = 0;

    // Column repair. A negative n, or null columns with a positive n, answer 1 and send
    // nothing. GetColumnRepairColumns: columns holds ColumnCapacity columns; no reply: n 0,
    // columns untouched.
    virtual int SetColumnRepairColumns(void* handle, int n, unsigned short* columns) = 0;
    virtual int GetColumnRepairColumns(void* handle, int* n, unsigned short* columns) = 0;
    virtual int ClearColumnRepairColumns(void* handle) = 0;
    virtual int SetColumnRepairFixColumns(void* handle, bool on) = 0;
    virtual int GetColumnRepairFixColumns(void* handle, bool* on) = 0;
    virtual int GetColumnRepairCanFixColumns(void* handle, bool* can) = 0;

    // No EEPROM access through the service: 0 with false, then 3, without traffic.
    virtual int CanInteractWithEEPROM(void* handle, bool* can) = 0;
    virtual int WriteToEEPROM(void* handle, char* key, int address, int count,
                              const unsigned char* bytes) = 0;
    virtual int ReadFromEEPROM(void* handle, char* key, int address, int count,
                               unsigned char* bytes) = 0;

    // Filter wheels. The names (TextCapacity bytes) are empty and the types untouched
    // without a reply. EFWConnect answers the service's 64-bit handle, null without a reply.
    virtual int FilterWheelInfo(void* handle, int* positions, int* moving, int* current,
                                int* target) = 0;
    virtual int FilterWheelMove(void* handle, int position) = 0;
    virtual bool EFWIsPresent(int index) = 0;
    virtual int EFWGetDeviceDetails(int index, CORVANEFWTYPE* type, char* name) = 0;
    virtual void* EFWConnect(int index) = 0;
    virtual bool EFWIsConnected(void* handle) = 0;
    virtual int EFWDisconnect(void* handle) = 0;
    virtual int EFWGetDetails(void* handle, CORVANEFWTYPE* type, char* name) = 0;
    virtual int EFWNmrPosition(void* handle, int* n) = 0;
    virtual int EFWSetPosition(void* handle, int position) = 0;
    virtual int EFWGetPosition(void* handle, int* position, bool* moving) = 0;

    // No firmware upload through the service: false, then 5, without traffic.
    virtual bool CanUploadFirmware(void* handle) = 0;
    virtual int UploadFirmware(void* handle, char* path, char* key) = 0;

    // Gain.
    virtual int GetGain(void* handle, bool preview, int* gain, int* offset) = 0;
    virtual int SetGain(void* handle, bool preview, int gain, int offset) = 0;

    // GPIO.
    virtual int GetGpioInformation(void* handle, int* a, int* b) = 0;
    virtual int SetGpioDirection(void* handle, int direction) = 0;
    virtual int SetGpioValues(void* handle, int values) = 0;

    // Guiding.
    virtual int Guide(void* handle, int direction) = 0;
    virtual int GuidePort(void* handle, int port) = 0;
    virtual int PulseGuide(void* handle, int direction, int ms) = 0;
    virtual int StopGuiding(void* handle) = 0;
    virtual int StopGuidingBeforeDownload(void* handle, bool on) = 0;

    // Lens.
    virtual int GetLensAperture(void* handle, int* aperture) = 0;
    virtual int GetLensFocus(void* handle, int* focus) = 0;
    virtual int GetLensLimits(void* handle, int* minAperture, int* maxAperture, int* minFocus,
                              int* maxFocus) = 0;
    virtual int InitializeLens(void* handle) = 0;
    virtual int SetLensAperture(void* handle, int aperture) = 0;
    virtual int SetLensFocus(void* handle, int focus) = 0;

    // Shutter.
    virtual int CanControlShutter(void* handle, bool* can) = 0;
    virtual int OpenShutter(void* handle) = 0;
    virtual int CloseShutter(void* handle) = 0;
    virtual int CanSetShutterSpeed(void* handle, bool* can) = 0;
    virtual int GetShutterSpeed(void* handle, int* speed) = 0;
    virtual int SetShutterSpeed(void* handle, int speed) = 0;

    // Cooling.
    virtual int TemperatureSensorInfo(void* handle, int sensor, int* value) = 0;
    virtual int SetCooling(void* handle, int value) = 0;
    virtual int SetCoolingPower(void* handle, int power) = 0;
    virtual int CoolingInfo(void* handle, int* flags, int* level, int* minimum, int* maximum,
                            int* setPoint) = 0;
    virtual int CoolerWarmUp(void* handle) = 0;
    virtual int GetWindowHeaterPower(void* handle, int* power) = 0;
    virtual int SetWindowHeaterPower(void* handle, int power) = 0;

    // Slot 118. ImageBuffer into a buffer of capacity bytes (null or negative: 0): the image is
    // copied only when it fits whole.
    virtual void ImageBuffer(void* handle, int* count, unsigned char* buffer, int capacity) = 0;

protected:
    ISkyloWrapper() = default;
    ~ISkyloWrapper() = default;
    ISkyloWrapper(const ISkyloWrapper&) = default;
    ISkyloWrapper& operator=(const ISkyloWrapper&) = default;
};

}   // namespace VexaCore
