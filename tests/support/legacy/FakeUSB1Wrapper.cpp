/*
 * Plays the legacy camera library from two sources: the camera and connection state kept here
 * under mutex_, and the answers script_ gives for an operation's name. An operation goes to
 * script_ first and takes the lock afterwards, so the mutex is not held during a script call.
 * Operations on a handle pass through Call, which puts the camera index into the journal entry;
 * Result and Outputs build on it for the int operations. Connect succeeds once Init has run and
 * SetCamera has filled the index, and Shutdown drops the connections again.
 */
#include "support/legacy/FakeUSB1Wrapper.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>

namespace VexaTest {

namespace {

// Rounds to the nearest thousandth, since a float seldom holds a decimal exactly: 0.29f times 1000
// is 289.99999, which a plain cast would journal as 289 instead of 290.
int64_t Thousandths(float value)
{
    return static_cast<int64_t>(std::lround(static_cast<double>(value) * 1000.0));
}

int64_t Address(const void* pointer)
{
    return static_cast<int64_t>(reinterpret_cast<uintptr_t>(pointer));
}

}   // namespace

// Camera defaults to isCamera = true so that a test need only name the ones it sets. The array's
// own entries must therefore be switched off here, or all 16 indexes would hold a nameless camera.
FakeUSB1Wrapper::FakeUSB1Wrapper(CallJournal* journal, std::string label)
    : script_(journal, std::move(label))
{
    for (Camera& camera : cameras_)
        camera.isCamera = false;
}

// --- Library

void FakeUSB1Wrapper::Shutdown()
{
    script_.Call("Shutdown");
    std::lock_guard<std::mutex> hold(mutex_);
    loaded_ = false;
    // Connections do not survive a shutdown: after a new Init a handle reports unconnected until
    // Connect is called again. The cameras and the image block stay as set.
    connected_.fill(false);
}

// Sets the switch whatever the script answers, and leaves connections alone, so a second Init
// without a Shutdown keeps open handles open.
void FakeUSB1Wrapper::Init()
{
    script_.Call("Init");
    std::lock_guard<std::mutex> hold(mutex_);
    loaded_ = true;
}

bool FakeUSB1Wrapper::Loaded() const
{
    std::lock_guard<std::mutex> hold(mutex_);
    return loaded_;
}

// --- Cameras and handles

void FakeUSB1Wrapper::SetCamera(int index, Camera camera)
{
    std::lock_guard<std::mutex> hold(mutex_);
    // at throws std::out_of_range for an index outside 0 to 15; a negative one turns into a huge
    // size_t and throws too. The connection flag is not touched, so replacing a connected camera
    // leaves its handle connected.
    cameras_.at(static_cast<size_t>(index)) = std::move(camera);
}

// Takes no lock because the addresses in handles_ stay fixed for the fake's lifetime.
void* FakeUSB1Wrapper::HandleOf(int index)
{
    return &handles_.at(static_cast<size_t>(index));
}

// Recovers the index from the address alone and does not read through the handle. The handle for
// camera 3 is handles_.data() + 3, which gives 3; null or one past the last byte gives -1.
int FakeUSB1Wrapper::IndexOf(void* handle)
{
    const auto* byte = static_cast<unsigned char*>(handle);
    if (byte < handles_.data() || byte >= handles_.data() + MaxCameras)
        return -1;
    return static_cast<int>(byte - handles_.data());
}

// Writes the text's length plus one bytes, with no padding behind them. A null out is skipped, so
// the callers still answer true for a camera that is there.
void FakeUSB1Wrapper::CopyText(const std::string& text, char* out)
{
    if (out == nullptr)
        return;
    const size_t length = std::min(text.size(), static_cast<size_t>(CORVAN_TEXT_BUFFER_SIZE - 1));
    std::memcpy(out, text.data(), length);
    out[length] = '\0';
}

bool FakeUSB1Wrapper::DeviceIsCamera(int index)
{
    // The script is asked before the index is checked, so a call with a bad index still appears in
    // the journal. The range tests below must stand before cameras_[index].
    const bool ok = script_.Call("DeviceIsCamera", {index}).ok;
    std::lock_guard<std::mutex> hold(mutex_);
    return loaded_ && ok && index >= 0 && index < MaxCameras && cameras_[index].isCamera;
}

bool FakeUSB1Wrapper::DeviceSerial(int index, char* text)
{
    const bool ok = script_.Call("DeviceSerial", {index}).ok;
    std::lock_guard<std::mutex> hold(mutex_);
    if (!loaded_ || !ok || index < 0 || index >= MaxCameras || !cameras_[index].isCamera)
        return false;
    CopyText(cameras_[index].serial, text);
    return true;
}

bool FakeUSB1Wrapper::DeviceName(int index, char* text)
{
    const bool ok = script_.Call("DeviceName", {index}).ok;
    std::lock_guard<std::mutex> hold(mutex_);
    if (!loaded_ || !ok || index < 0 || index >= MaxCameras || !cameras_[index].isCamera)
        return false;
    CopyText(cameras_[index].name, text);
    return true;
}

void* FakeUSB1Wrapper::Connect(int index)
{
    const bool ok = script_.Call("Connect", {index}).ok;
    std::lock_guard<std::mutex> hold(mutex_);
    if (!loaded_ || !ok || index < 0 || index >= MaxCameras || !cameras_[index].isCamera ||
        cameras_[index].refusesConnect)
        return nullptr;
    // A flag and not a count: connecting twice gives the same handle, and one Disconnect then
    // closes it.
    connected_[index] = true;
    return &handles_[index];
}

bool FakeUSB1Wrapper::Disconnect(void* handle)
{
    FakeAnswer answer;
    if (!Call("Disconnect", handle, {}, answer) || !answer.ok)
        return false;
    const int index = IndexOf(handle);
    std::lock_guard<std::mutex> hold(mutex_);
    // The index test keeps -1, from a foreign handle, out of the array. The lock was released
    // since Call read loaded_; a Shutdown in between has cleared the flag, so this still answers
    // false. A second Disconnect fails here too.
    if (index < 0 || !connected_[index])
        return false;
    connected_[index] = false;
    return true;
}

// The script can force false for a connected handle without closing it, but it cannot make an
// unconnected one answer true.
bool FakeUSB1Wrapper::IsConnected(void* handle)
{
    FakeAnswer answer;
    if (!Call("IsConnected", handle, {}, answer) || !answer.ok)
        return false;
    const int index = IndexOf(handle);
    std::lock_guard<std::mutex> hold(mutex_);
    return index >= 0 && connected_[index];
}

// --- Scripted operations

bool FakeUSB1Wrapper::Call(const char* op, void* handle, std::vector<int64_t> ints,
                           FakeAnswer& answer)
{
    // The index goes in front of the operation's own arguments: PulseGuide on camera 2 with axis 1
    // and 500 ms is journaled as 2, 1, 500.
    ints.insert(ints.begin(), IndexOf(handle));
    answer = script_.Call(op, std::move(ints));
    std::lock_guard<std::mutex> hold(mutex_);
    // The script is called and answer filled even when the library is off, so callers must test
    // this return value before they use answer.
    return loaded_;
}

// Looks at result alone: an answer whose ok is false does not change what an int operation
// returns.
int FakeUSB1Wrapper::Result(const char* op, void* handle, std::vector<int64_t> ints)
{
    FakeAnswer answer;
    if (!Call(op, handle, std::move(ints), answer))
        return 0;
    return static_cast<int>(answer.result);
}

int FakeUSB1Wrapper::Outputs(const char* op, void* handle, std::initializer_list<int*> outputs)
{
    FakeAnswer answer;
    if (!Call(op, handle, {}, answer))
        return 0;
    Put(answer, outputs);
    return static_cast<int>(answer.result);
}

// A null output still uses up its position, so the others keep their values: GetBin with a null x
// and scripted values 2, 3 stores 3 in y. Outputs are written whatever result says.
void FakeUSB1Wrapper::Put(const FakeAnswer& answer, std::initializer_list<int*> outputs,
                          size_t first)
{
    size_t i = first;
    for (int* output : outputs) {
        if (output != nullptr)
            *output = static_cast<int>(answer.Value(i));
        ++i;
    }
}

int FakeUSB1Wrapper::CameraSerial(void* handle, int* flags, int* serial)
{
    return Outputs("CameraSerial", handle, {flags, serial});
}

int FakeUSB1Wrapper::ColourProperties(void* handle, CORVANCOLOURTYPE* colour, int* normalX,
                                      int* normalY, int* previewX, int* previewY)
{
    FakeAnswer answer;
    if (!Call("ColourProperties", handle, {}, answer))
        return 0;
    if (colour != nullptr)
        *colour = static_cast<CORVANCOLOURTYPE>(answer.Value(0));
    // Value 0 was the colour, so the ints start at 1: normalX takes value 1 and previewY value 4.
    Put(answer, {normalX, normalY, previewX, previewY}, 1);
    return static_cast<int>(answer.result);
}

int FakeUSB1Wrapper::Properties(void* handle, CORVANPROPERTIES* properties)
{
    FakeAnswer answer;
    if (!Call("Properties", handle, {}, answer))
        return 0;
    if (properties != nullptr) {
        // Cleared first so that a short reply leaves zeros behind its bytes and not the caller's
        // old contents; a longer reply is cut to the structure's size.
        std::memset(properties, 0, sizeof *properties);
        if (!answer.bytes.empty())
            std::memcpy(properties, answer.bytes.data(),
                        std::min(answer.bytes.size(), sizeof *properties));
    }
    return static_cast<int>(answer.result);
}

// Copies the structure's bytes into the answer, so the caller's object may change or go away
// before Properties is called.
void FakeUSB1Wrapper::PushProperties(const CORVANPROPERTIES& properties, int result)
{
    const auto* bytes = reinterpret_cast<const unsigned char*>(&properties);
    FakeAnswer answer = FakeAnswer::Reply(WireBytes(bytes, bytes + sizeof properties));
    answer.result = result;
    script_.Push("Properties", std::move(answer));
}

int FakeUSB1Wrapper::StartExposure(void* handle, float seconds)
{
    // An exposure of 2.5 seconds is journaled as 2500.
    return Result("StartExposure", handle, {Thousandths(seconds)});
}

int FakeUSB1Wrapper::StopExposure(void* handle)
{
    return Result("StopExposure", handle);
}

int FakeUSB1Wrapper::AbortExposure(void* handle)
{
    return Result("AbortExposure", handle);
}

bool FakeUSB1Wrapper::ImageReady(void* handle)
{
    FakeAnswer answer;
    return Call("ImageReady", handle, {}, answer) && answer.ok;
}

int FakeUSB1Wrapper::CameraState(void* handle)
{
    return Result("CameraState", handle);
}

// The scripted real is returned without a look at ok; 0.0 stands for the library being off.
float FakeUSB1Wrapper::ExposureTimeRemaining(void* handle)
{
    FakeAnswer answer;
    return Call("ExposureTimeRemaining", handle, {}, answer) ? static_cast<float>(answer.real)
                                                             : 0.0f;
}

int FakeUSB1Wrapper::DownloadPercent(void* handle)
{
    return Result("DownloadPercent", handle);
}

int FakeUSB1Wrapper::GetImageData(void* handle, int* x, int* y, int* width, int* height, int* xBin,
                                  int* yBin)
{
    return Outputs("GetImageData", handle, {x, y, width, height, xBin, yBin});
}

// Hands out the test's own block without a copy, so it must outlive its readers. The answer is
// null until SetImageBuffer has been called.
unsigned short* FakeUSB1Wrapper::ImageBuffer(void* handle)
{
    FakeAnswer answer;
    if (!Call("ImageBuffer", handle, {}, answer) || !answer.ok)
        return nullptr;
    std::lock_guard<std::mutex> hold(mutex_);
    return imageBuffer_;
}

void FakeUSB1Wrapper::SetImageBuffer(unsigned short* block)
{
    std::lock_guard<std::mutex> hold(mutex_);
    imageBuffer_ = block;
}

float FakeUSB1Wrapper::LastExposureDuration(void* handle)
{
    FakeAnswer answer;
    return Call("LastExposureDuration", handle, {}, answer) ? static_cast<float>(answer.real)
                                                            : 0.0f;
}

const char* FakeUSB1Wrapper::LastStartTime(void* handle)
{
    FakeAnswer answer;
    if (!Call("LastStartTime", handle, {}, answer) || !answer.ok)
        return nullptr;
    std::lock_guard<std::mutex> hold(mutex_);
    // The text is kept in a member so that the returned pointer outlives this call. The member is
    // shared by all handles, and the next successful LastStartTime overwrites it.
    lastStartTime_.assign(answer.bytes.begin(), answer.bytes.end());
    return lastStartTime_.c_str();
}

int FakeUSB1Wrapper::LastStartTimeMilliseconds(void* handle)
{
    return Result("LastStartTimeMilliseconds", handle);
}

int FakeUSB1Wrapper::Bin(void* handle, int x, int y)
{
    return Result("Bin", handle, {x, y});
}

int FakeUSB1Wrapper::GetBin(void* handle, int* x, int* y)
{
    return Outputs("GetBin", handle, {x, y});
}

int FakeUSB1Wrapper::GetMaxBin(void* handle, int* x, int* y)
{
    return Outputs("GetMaxBin", handle, {x, y});
}

int FakeUSB1Wrapper::GetSubframe(void* handle, int* x, int* y, int* width, int* height)
{
    return Outputs("GetSubframe", handle, {x, y, width, height});
}

// The values are journaled unchecked and not remembered: GetSubframe answers from its own script,
// so a test that expects them back must script them there.
int FakeUSB1Wrapper::Subframe(void* handle, int x, int y, int width, int height)
{
    return Result("Subframe", handle, {x, y, width, height});
}

int FakeUSB1Wrapper::SubframePos(void* handle, int x, int y)
{
    return Result("SubframePos", handle, {x, y});
}

int FakeUSB1Wrapper::SubframeSize(void* handle, int width, int height)
{
    return Result("SubframeSize", handle, {width, height});
}

int FakeUSB1Wrapper::SetSubSample(void* handle, bool on)
{
    // A bool is journaled as 1 or 0, as in the other on/off operations.
    return Result("SetSubSample", handle, {on});
}

int FakeUSB1Wrapper::SetPreview(void* handle, bool on)
{
    return Result("SetPreview", handle, {on});
}

// Records the registration and posts nothing to the window; a test that needs the message must
// send it itself.
int FakeUSB1Wrapper::ExposureReadyCallback(void* handle, void* window, int message, int wParam,
                                           int lParam)
{
    return Result("ExposureReadyCallback", handle, {Address(window), message, wParam, lParam});
}

int FakeUSB1Wrapper::Guide(void* handle, int axis)
{
    return Result("Guide", handle, {axis});
}

int FakeUSB1Wrapper::GuidePort(void* handle, int value)
{
    return Result("GuidePort", handle, {value});
}

int FakeUSB1Wrapper::PulseGuide(void* handle, int axis, int milliseconds)
{
    return Result("PulseGuide", handle, {axis, milliseconds});
}

int FakeUSB1Wrapper::StopGuiding(void* handle)
{
    return Result("StopGuiding", handle);
}

int FakeUSB1Wrapper::StopGuidingBeforeDownload(void* handle, bool on)
{
    return Result("StopGuidingBeforeDownload", handle, {on});
}

int FakeUSB1Wrapper::GetGPIOInformation(void* handle, int* first, int* second)
{
    return Outputs("GetGPIOInformation", handle, {first, second});
}

int FakeUSB1Wrapper::SetGpioDirection(void* handle, int mask)
{
    return Result("SetGpioDirection", handle, {mask});
}

int FakeUSB1Wrapper::SetGpioValues(void* handle, int mask)
{
    return Result("SetGpioValues", handle, {mask});
}

int FakeUSB1Wrapper::Amplifier(void* handle, bool on)
{
    return Result("Amplifier", handle, {on});
}

// Does not follow SetAmplifierSwitched: the answer is the ok scripted under this operation's own
// name.
bool FakeUSB1Wrapper::GetAmplifierSwitched(void* handle)
{
    FakeAnswer answer;
    return Call("GetAmplifierSwitched", handle, {}, answer) && answer.ok;
}

int FakeUSB1Wrapper::SetAmplifierSwitched(void* handle, bool on)
{
    return Result("SetAmplifierSwitched", handle, {on});
}

int FakeUSB1Wrapper::ClearVRegs(void* handle)
{
    return Result("ClearVRegs", handle);
}

// The connection is not checked, as in the other scripted operations. Even a null handle,
// journaled as -1, gets true when the library is loaded and the script answers ok.
bool FakeUSB1Wrapper::Ping(void* handle)
{
    FakeAnswer answer;
    return Call("Ping", handle, {}, answer) && answer.ok;
}

}   // namespace VexaTest
