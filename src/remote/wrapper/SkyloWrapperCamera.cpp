// Camera identity, binning, subframe and modes, exposure and image (methods 301-514).
#include "remote/wrapper/SkyloWrapper.h"

#include <climits>
#include <cstdint>

#include "core/threading/ScopedLock.h"
#include "remote/wrapper/SkyloOutputs.h"
#include "remote/wrapper/SkyloRequest.h"

namespace VexaCore {

using SkyloOutputs::Put;
using SkyloOutputs::PutWire;

namespace {

// Keeps only the handle's low 32 bits, so the handles 0x100000005 and 0x5 share the key 5.
// GetImageData stores under this key and ImageCapacity looks it up, so both must go through this
// function.
uint32_t HandleKey(void* handle)
{
    return static_cast<uint32_t>(reinterpret_cast<uintptr_t>(handle));
}

}   // namespace

// Needs the result at 0, flags at 4 and serial at 8; if any of them is absent, the answer is 7 and
// both outputs become 0.
int SkyloWrapper::CameraSerial(void* handle, int* flags, int* serial)
{
    return AskInts(NewSkyloRequest(301, handle), {flags, serial});
}

int SkyloWrapper::ColourProperties(void* handle, CORVANCOLOURTYPE* type, int* normalX, int* normalY,
                                   int* previewX, int* previewY)
{
    // AskInts fills int pointers only, so the colour type passes through a local. Without a
    // complete reply AskInts sets it to 0, and that 0 is what goes on to type.
    int colour = 0;
    const int result =
        AskInts(NewSkyloRequest(302, handle), {&colour, normalX, normalY, previewX, previewY});
    PutWire(type, static_cast<int32_t>(colour));
    return result;
}

int SkyloWrapper::Properties(void* handle, CORVANPROPERTIES* properties)
{
    ScopedLock<VexaLock> hold(lock_);
    int32_t result = 0;
    // The record is taken as one raw block from offset 4, so the struct's size and field layout
    // must match what the service sends. It lands in a local first: without a complete reply
    // properties is left untouched, unlike the outputs of AskInts.
    CORVANPROPERTIES record;
    if (!Ask(NewSkyloRequest(303, handle)).Int(0, result).Copy(4, &record, sizeof record).Ok())
        return NoReply;
    Put(properties, record);
    return result;
}

int SkyloWrapper::CameraConnectionState(void* handle, CORVANCONNECTIONSTATE* state)
{
    ScopedLock<VexaLock> hold(lock_);
    int32_t result = 0;
    int32_t value = 0;
    if (!Ask(NewSkyloRequest(304, handle)).Int(0, result).Int(4, value).Ok()) {
        // Without a reply the camera is as good as removed.
        PutWire(state, int32_t{CORVAN_REMOVED});
        return NoReply;
    }
    PutWire(state, value);
    return result;
}

// The values are sent without a range check; the answer is the service's own result, or 7 when no
// reply came.
int SkyloWrapper::Bin(void* handle, int x, int y)
{
    return AskResult(NewSkyloRequest(401, handle, x, y));
}

// Without a reply both factors are 0, so check the result before dividing by them.
int SkyloWrapper::GetBin(void* handle, int* x, int* y)
{
    return AskInts(NewSkyloRequest(402, handle), {x, y});
}

int SkyloWrapper::GetMaxBin(void* handle, int* x, int* y)
{
    return AskInts(NewSkyloRequest(403, handle), {x, y});
}

int SkyloWrapper::GetSubframe(void* handle, int* x, int* y, int* width, int* height)
{
    return AskInts(NewSkyloRequest(404, handle), {x, y, width, height});
}

int SkyloWrapper::Subframe(void* handle, int x, int y, int width, int height)
{
    return AskResult(NewSkyloRequest(405, handle, x, y, width, height));
}

int SkyloWrapper::SubframePos(void* handle, int x, int y)
{
    return AskResult(NewSkyloRequest(406, handle, x, y));
}

int SkyloWrapper::SubframeSize(void* handle, int width, int height)
{
    return AskResult(NewSkyloRequest(407, handle, width, height));
}

int SkyloWrapper::SetSubSample(void* handle, bool on)
{
    return AskResult(NewSkyloRequest(408, handle, on));
}

// False means either that the service said no or that no reply came; the two cannot be told apart
// here.
bool SkyloWrapper::ContinuousExposingModeSupported(void* handle)
{
    return AskBool(NewSkyloRequest(409, handle));
}

bool SkyloWrapper::GetContinuousExposingMode(void* handle)
{
    return AskBool(NewSkyloRequest(410, handle));
}

int SkyloWrapper::SetContinuousExposingMode(void* handle, bool on)
{
    return AskResult(NewSkyloRequest(411, handle, on));
}

bool SkyloWrapper::GetDarkMode(void* handle)
{
    return AskBool(NewSkyloRequest(412, handle));
}

int SkyloWrapper::SetDarkMode(void* handle, bool on)
{
    return AskResult(NewSkyloRequest(413, handle, on));
}

int SkyloWrapper::SetPreview(void* handle, bool on)
{
    return AskResult(NewSkyloRequest(414, handle, on));
}

int SkyloWrapper::AutoAdjustBlackLevel(void* handle, bool on)
{
    return AskResult(NewSkyloRequest(415, handle, on));
}

int SkyloWrapper::PrechargeMode(void* handle, int mode)
{
    return AskResult(NewSkyloRequest(416, handle, mode));
}

int SkyloWrapper::EightBitMode(void* handle, bool on)
{
    return AskResult(NewSkyloRequest(417, handle, on));
}

// The flag is a single byte at offset 4, so this goes through AskFlag; AskInts would demand four
// bytes there.
int SkyloWrapper::GetEightBitMode(void* handle, bool* on)
{
    return AskFlag(NewSkyloRequest(418, handle), on);
}

int SkyloWrapper::StartOverlappedExposure(void* handle)
{
    return AskResult(NewSkyloRequest(419, handle));
}

bool SkyloWrapper::OverlappedExposureValid(void* handle)
{
    return AskBool(NewSkyloRequest(420, handle));
}

int SkyloWrapper::SetOverlappedExposureTime(void* handle, float seconds)
{
    return AskResult(NewSkyloRequest(421, handle, seconds));
}

int SkyloWrapper::TriggeredExposure(void* handle, bool on)
{
    return AskResult(NewSkyloRequest(422, handle, on));
}

int SkyloWrapper::GetProcessing(void* handle)
{
    return AskResult(NewSkyloRequest(423, handle));
}

int SkyloWrapper::SetProcessing(void* handle, int flags)
{
    return AskResult(NewSkyloRequest(424, handle, flags));
}

// Seconds travel as a float in method 501, while StartExposureMS sends whole milliseconds in
// method 502; neither is converted into the other on this side.
int SkyloWrapper::StartExposure(void* handle, float seconds)
{
    return AskResult(NewSkyloRequest(501, handle, seconds));
}

int SkyloWrapper::StartExposureMS(void* handle, int ms)
{
    return AskResult(NewSkyloRequest(502, handle, ms));
}

int SkyloWrapper::AbortExposure(void* handle)
{
    return AskResult(NewSkyloRequest(503, handle));
}

int SkyloWrapper::StopExposure(void* handle)
{
    return AskResult(NewSkyloRequest(504, handle));
}

// A lost connection also reads as not ready, so a caller that polls for true needs a limit of its
// own.
bool SkyloWrapper::ImageReady(void* handle)
{
    return AskBool(NewSkyloRequest(505, handle));
}

int SkyloWrapper::CameraState(void* handle)
{
    return AskResult(NewSkyloRequest(506, handle));
}

float SkyloWrapper::ExposureTimeRemaining(void* handle)
{
    return AskFloat(NewSkyloRequest(507, handle));
}

int SkyloWrapper::DownloadPercent(void* handle)
{
    return AskResult(NewSkyloRequest(508, handle));
}

int SkyloWrapper::GetImageData(void* handle, int* x, int* y, int* width, int* height, int* binX,
                               int* binY)
{
    // AskInts takes the recursive lock again; holding it out here makes the exchange and the
    // update of imageBytes_ one step for other threads.
    ScopedLock<VexaLock> hold(lock_);
    // Read into locals rather than through the caller's pointers, because the width (offset 12)
    // and height (offset 16) are needed below for the image size.
    int values[6] = {};
    const int result =
        AskInts(NewSkyloRequest(509, handle),
                {&values[0], &values[1], &values[2], &values[3], &values[4], &values[5]});
    // The caller sizes the image buffer from these outputs, so a reply that did not come (all
    // outputs 0) sizes the copy to nothing as well.
    const int64_t w = values[2];
    // 64-bit factors keep the product from overflowing: 50000 x 50000 at two bytes each is
    // 5,000,000,000, beyond an int.
    const int64_t h = values[3];
    // Replaces the handle's earlier entry, so only the latest call counts: 4 x 3 gives 24 bytes,
    // and a zero or negative side gives 0. The service's result code plays no part in this.
    imageBytes_[HandleKey(handle)] = w > 0 && h > 0 ? 2 * w * h : 0;
    Put(x, values[0]);
    Put(y, values[1]);
    Put(width, values[2]);
    Put(height, values[3]);
    Put(binX, values[4]);
    Put(binY, values[5]);
    return result;
}

// The caller must hold the wrapper lock, which guards the map. An unknown handle gives 0, and a
// larger size is cut to the int maximum: 5,000,000,000 becomes 2,147,483,647.
int SkyloWrapper::ImageCapacity(void* handle) const
{
    auto found = imageBytes_.find(HandleKey(handle));
    if (found == imageBytes_.end())
        return 0;
    return found->second > INT_MAX ? INT_MAX : static_cast<int>(found->second);
}

// Depends on an earlier GetImageData for the same handle: without one the capacity is 0. The
// request is sent even then.
void SkyloWrapper::ImageBuffer(void* handle, int* count, unsigned char* buffer)
{
    ScopedLock<VexaLock> hold(lock_);
    ImageBuffer(handle, count, buffer, ImageCapacity(handle));
}

void SkyloWrapper::ImageBuffer(void* handle, int* count, unsigned char* buffer, int capacity)
{
    ScopedLock<VexaLock> hold(lock_);
    int copied = 0;
    // Straight into the caller's buffer: the helper copies only an item that fits whole.
    if (!Ask(NewSkyloRequest(510, handle)).Bytes(0, buffer, capacity, copied).Ok())
        copied = 0;
    // Written on success and failure alike; as the method returns nothing, a count of 0 is the
    // caller's only sign that no image was copied.
    Put(count, copied);
}

float SkyloWrapper::LastExposureDuration(void* handle)
{
    return AskFloat(NewSkyloRequest(511, handle));
}

// The text starts at offset 0 with no result code before it. The buffer must have room for
// TextCapacity bytes, and on failure it becomes an empty string, so that no earlier text is taken
// for an answer.
bool SkyloWrapper::LastStartTime(void* handle, char* text)
{
    ScopedLock<VexaLock> hold(lock_);
    if (Ask(NewSkyloRequest(512, handle)).Text(0, text, TextCapacity).Ok())
        return true;
    Put(text, '\0');
    return false;
}

int SkyloWrapper::LastStartTimeMilliseconds(void* handle)
{
    return AskResult(NewSkyloRequest(513, handle));
}

int SkyloWrapper::ClearVReg(void* handle)
{
    return AskResult(NewSkyloRequest(514, handle));
}

}   // namespace VexaCore
