// Amplifier, camera-specific options, column repair, EEPROM and firmware (not offered), filter
// wheels, gain, GPIO, guiding, lens, shutter and cooling (methods 601-1707).
#include "remote/wrapper/SkyloWrapper.h"

#include <climits>
#include <cstdint>

#include "core/threading/ScopedLock.h"
#include "remote/message/VexaMessage.h"
#include "remote/wrapper/SkyloOutputs.h"
#include "remote/wrapper/SkyloRequest.h"

namespace VexaCore {

using SkyloOutputs::Put;
using SkyloOutputs::PutWire;

namespace {

// Bytes of a handle-led request written item by item: the handle's low 32 bits.
constexpr int HandleBytes = 4;

}   // namespace

int SkyloWrapper::Amplifier(void* handle, bool on)
{
    return AskResult(NewSkyloRequest(601, handle, on));
}

bool SkyloWrapper::GetAmplifierSwitched(void* handle)
{
    return AskBool(NewSkyloRequest(602, handle));
}

int SkyloWrapper::SetAmplifierSwitched(void* handle, bool on)
{
    return AskResult(NewSkyloRequest(603, handle, on));
}

// False also stands for a missing reply, so it does not prove that the camera lacks the option.
bool SkyloWrapper::HasCameraSpecificOption(void* handle, unsigned short id)
{
    return AskBool(NewSkyloRequest(701, handle, id));
}

int SkyloWrapper::CameraSpecificOptionGetData(void* handle, unsigned short id, unsigned char* data,
                                              int size, int& actual)
{
    // Cleared before the first check, so that each early return below leaves it at 0.
    actual = 0;
    if (size < 0)
        return BadArguments;
    ScopedLock<VexaLock> hold(lock_);
    // Handle, option id and the caller's buffer size: 10 bytes, no zero bytes at the end.
    auto* request = new VexaMessage(1, 702);
    request->AddHandle(handle);
    request->AddUShort(id);
    request->AddInt(size);
    request->Complete();
    // Ask takes over the request and frees it in every case, so it must not be touched after this
    // line.
    SkyloReply reply = Ask(request);
    int32_t result = 0;
    if (!reply.Int(0, result).Ok())
        return NoReply;
    // The service's own code is answered before the bytes item is looked at. Reading both in one
    // chain would turn such a code into 7 whenever no item follows it.
    if (result != 0)
        return result;
    int copied = 0;
    if (!reply.Bytes(4, data, size, copied).Ok())
        return NoReply;
    // Set only once the bytes have been read successfully; data must not be used while this is 0.
    actual = copied;
    return result;
}

int SkyloWrapper::CameraSpecificOptionSetData(void* handle, unsigned short id, unsigned char* data,
                                              int count)
{
    // Four bytes of handle, two of option id and four for the length that leads the bytes item: 10
    // in all.
    constexpr int Fixed = HandleBytes + 2 + 4;
    // Runs before the lock and before anything is allocated. The last test keeps Fixed + count
    // within an int, so the largest count accepted is 2,147,483,637. Null data is accepted when
    // count is 0.
    if (count < 0 || (data == nullptr && count > 0) || count > INT_MAX - Fixed)
        return BadArguments;
    ScopedLock<VexaLock> hold(lock_);
    // Handle, option id, then a bytes item; no zero bytes at the end. Reserved at once, so
    // that a large option is not copied while it is built.
    auto* request = new VexaMessage(1, 703);
    // The size must equal what the calls below append: a 5-byte option needs 4 + 2 + (4 + 5) = 15
    // bytes.
    request->Set(1, 703, Fixed + count);
    request->AddHandle(handle);
    request->AddUShort(id);
    request->AddBytes(count, reinterpret_cast<const char*>(data));
    request->Complete();
    // Takes the lock a second time, which works because it is recursive, and passes on ownership
    // of the request.
    return AskResult(request);
}

int SkyloWrapper::SetColumnRepairColumns(void* handle, int n, unsigned short* columns)
{
    constexpr int Fixed = HandleBytes + 4;
    // Dividing the limit avoids overflow in the test itself. The largest n is 536,870,909, for
    // which Fixed + 4 * n is 2,147,483,644 and still fits an int.
    if (n < 0 || (columns == nullptr && n > 0) || n > (INT_MAX - Fixed) / 4)
        return BadArguments;
    ScopedLock<VexaLock> hold(lock_);
    // Handle, the count, then each column widened to an int32; no zero bytes at the end.
    auto* request = new VexaMessage(1, 801);
    // Three columns, for example, need 8 + 12 = 20 bytes.
    request->Set(1, 801, Fixed + 4 * n);
    request->AddHandle(handle);
    request->AddInt(n);
    // Widening from unsigned short cannot produce a negative number: 65535 stays 65535.
    for (int i = 0; i < n; ++i)
        request->AddInt(static_cast<int>(columns[i]));
    request->Complete();
    return AskResult(request);
}

// n is purely an output: its value on entry is not read as a capacity. A non-null columns must
// therefore have room for ColumnCapacity entries, however few are expected.
int SkyloWrapper::GetColumnRepairColumns(void* handle, int* n, unsigned short* columns)
{
    ScopedLock<VexaLock> hold(lock_);
    SkyloReply reply = Ask(NewSkyloRequest(802, handle));
    int32_t result = 0;
    int32_t count = 0;
    reply.Int(0, result).Int(4, count);
    const int capacity = columns == nullptr ? 0 : ColumnCapacity;
    // The count comes from the wire, so it is checked before it drives the loop. A count of 3
    // needs 12 bytes from offset 8, a reply of 20 bytes; 4LL keeps that product in 64 bits. With
    // null columns only a count of 0 passes. On failure columns is left untouched.
    if (!reply.Ok() || count < 0 || count > capacity || !reply.Holds(8, 4LL * count).Ok()) {
        Put(n, 0);
        return NoReply;
    }
    for (int i = 0; i < count; ++i) {
        // Needs no check of its own, since Holds has already confirmed the whole array. For i = 2
        // the offset is 16.
        int32_t column = 0;
        reply.Int(8 + 4 * i, column);
        // Undoes the widening of SetColumnRepairColumns by keeping the low 16 bits: 0x00010005
        // becomes 5.
        columns[i] = static_cast<unsigned short>(column & 0xFFFF);
    }
    Put(n, static_cast<int>(count));
    return result;
}

int SkyloWrapper::ClearColumnRepairColumns(void* handle)
{
    return AskResult(NewSkyloRequest(803, handle));
}

int SkyloWrapper::SetColumnRepairFixColumns(void* handle, bool on)
{
    return AskResult(NewSkyloRequest(804, handle, on));
}

int SkyloWrapper::GetColumnRepairFixColumns(void* handle, bool* on)
{
    return AskFlag(NewSkyloRequest(805, handle), on);
}

int SkyloWrapper::GetColumnRepairCanFixColumns(void* handle, bool* can)
{
    return AskFlag(NewSkyloRequest(806, handle), can);
}

// The service offers no EEPROM access and no firmware upload: fixed answers, no traffic.
int SkyloWrapper::CanInteractWithEEPROM(void*, bool* can)
{
    // The result 0 says that the question was answered; the refusal itself is in can. Like its
    // fixed-answer neighbours, this takes no lock and so returns at once even during an exchange.
    Put(can, false);
    return 0;
}

int SkyloWrapper::WriteToEEPROM(void*, char*, int, int, const unsigned char*)
{
    return 3;
}

// Leaves the bytes buffer as it was, so the caller must go by the result.
int SkyloWrapper::ReadFromEEPROM(void*, char*, int, int, unsigned char*)
{
    return 3;
}

bool SkyloWrapper::CanUploadFirmware(void*)
{
    return false;
}

int SkyloWrapper::UploadFirmware(void*, char*, char*)
{
    return 5;
}

// Here moving is a full int32 at offset 8, whereas EFWGetPosition reads its moving flag as one
// byte.
int SkyloWrapper::FilterWheelInfo(void* handle, int* positions, int* moving, int* current,
                                  int* target)
{
    return AskInts(NewSkyloRequest(1001, handle), {positions, moving, current, target});
}

int SkyloWrapper::FilterWheelMove(void* handle, int position)
{
    return AskResult(NewSkyloRequest(1002, handle, position));
}

// Wheels are addressed by index up to EFWConnect, which turns the index into the handle that the
// requests from 1006 on carry.
bool SkyloWrapper::EFWIsPresent(int index)
{
    return AskBool(NewSkyloRequest(1003, index));
}

// Without a complete reply name becomes an empty string but type keeps its old value, so check the
// result before using type. The name buffer must hold TextCapacity bytes.
int SkyloWrapper::EFWGetDeviceDetails(int index, CORVANEFWTYPE* type, char* name)
{
    return AskWheelDetails(NewSkyloRequest(1004, index), type, name);
}

void* SkyloWrapper::EFWConnect(int index)
{
    ScopedLock<VexaLock> hold(lock_);
    uint64_t handle = 0;
    // The wheel's handle is all 8 bytes; the later wheel requests carry its low 32 bits.
    if (!Ask(NewSkyloRequest(1005, index)).UInt64(0, handle).Ok())
        return nullptr;
    // This is the service's number in pointer form, not a local address, so it must never be
    // dereferenced. There is no result code: a handle of 0 from the service reads as null, just
    // like a missing reply.
    return reinterpret_cast<void*>(static_cast<uintptr_t>(handle));
}

bool SkyloWrapper::EFWIsConnected(void* handle)
{
    return AskBool(NewSkyloRequest(1006, handle));
}

int SkyloWrapper::EFWDisconnect(void* handle)
{
    return AskResult(NewSkyloRequest(1007, handle));
}

int SkyloWrapper::EFWGetDetails(void* handle, CORVANEFWTYPE* type, char* name)
{
    return AskWheelDetails(NewSkyloRequest(1008, handle), type, name);
}

int SkyloWrapper::EFWNmrPosition(void* handle, int* n)
{
    return AskInts(NewSkyloRequest(1009, handle), {n});
}

int SkyloWrapper::EFWSetPosition(void* handle, int position)
{
    return AskResult(NewSkyloRequest(1010, handle, position));
}

int SkyloWrapper::EFWGetPosition(void* handle, int* position, bool* moving)
{
    // Decoded here because the layout mixes an int32 at 4 with a byte at 8, which none of the
    // shared shapes covers.
    ScopedLock<VexaLock> hold(lock_);
    int32_t result = 0;
    int32_t at = 0;
    bool turning = false;
    const bool ok =
        Ask(NewSkyloRequest(1011, handle)).Int(0, result).Int(4, at).Byte(8, turning).Ok();
    // A reply that breaks off after 8 bytes has already filled the local position, so both outputs
    // depend on ok: the caller then gets 0, false and 7.
    Put(position, ok ? static_cast<int>(at) : 0);
    Put(moving, ok && turning);
    return ok ? result : NoReply;
}

int SkyloWrapper::GetGain(void* handle, bool preview, int* gain, int* offset)
{
    return AskInts(NewSkyloRequest(1201, handle, preview), {gain, offset});
}

// The arguments are listed in wire order. Gain and offset are both ints, so swapping them would
// compile without complaint and send the wrong values.
int SkyloWrapper::SetGain(void* handle, bool preview, int gain, int offset)
{
    return AskResult(NewSkyloRequest(1202, handle, preview, gain, offset));
}

int SkyloWrapper::GetGpioInformation(void* handle, int* a, int* b)
{
    return AskInts(NewSkyloRequest(1301, handle), {a, b});
}

int SkyloWrapper::SetGpioDirection(void* handle, int direction)
{
    return AskResult(NewSkyloRequest(1302, handle, direction));
}

int SkyloWrapper::SetGpioValues(void* handle, int values)
{
    return AskResult(NewSkyloRequest(1303, handle, values));
}

int SkyloWrapper::Guide(void* handle, int direction)
{
    return AskResult(NewSkyloRequest(1401, handle, direction));
}

int SkyloWrapper::GuidePort(void* handle, int port)
{
    return AskResult(NewSkyloRequest(1402, handle, port));
}

int SkyloWrapper::PulseGuide(void* handle, int direction, int ms)
{
    return AskResult(NewSkyloRequest(1403, handle, direction, ms));
}

int SkyloWrapper::StopGuiding(void* handle)
{
    return AskResult(NewSkyloRequest(1404, handle));
}

int SkyloWrapper::StopGuidingBeforeDownload(void* handle, bool on)
{
    return AskResult(NewSkyloRequest(1405, handle, on));
}

int SkyloWrapper::GetLensAperture(void* handle, int* aperture)
{
    return AskInts(NewSkyloRequest(1501, handle), {aperture});
}

int SkyloWrapper::GetLensFocus(void* handle, int* focus)
{
    return AskInts(NewSkyloRequest(1502, handle), {focus});
}

// The order of the pointers is the order in the reply: minimum and maximum aperture at 4 and 8,
// then minimum and maximum focus at 12 and 16.
int SkyloWrapper::GetLensLimits(void* handle, int* minAperture, int* maxAperture, int* minFocus,
                                int* maxFocus)
{
    return AskInts(NewSkyloRequest(1503, handle), {minAperture, maxAperture, minFocus, maxFocus});
}

int SkyloWrapper::InitializeLens(void* handle)
{
    return AskResult(NewSkyloRequest(1504, handle));
}

int SkyloWrapper::SetLensAperture(void* handle, int aperture)
{
    return AskResult(NewSkyloRequest(1505, handle, aperture));
}

int SkyloWrapper::SetLensFocus(void* handle, int focus)
{
    return AskResult(NewSkyloRequest(1506, handle, focus));
}

// Can is false without a reply too; only the result, 7 in that case, hints at the difference.
int SkyloWrapper::CanControlShutter(void* handle, bool* can)
{
    return AskFlag(NewSkyloRequest(1601, handle), can);
}

int SkyloWrapper::OpenShutter(void* handle)
{
    return AskResult(NewSkyloRequest(1602, handle));
}

int SkyloWrapper::CloseShutter(void* handle)
{
    return AskResult(NewSkyloRequest(1603, handle));
}

int SkyloWrapper::CanSetShutterSpeed(void* handle, bool* can)
{
    return AskFlag(NewSkyloRequest(1604, handle), can);
}

int SkyloWrapper::GetShutterSpeed(void* handle, int* speed)
{
    return AskInts(NewSkyloRequest(1605, handle), {speed});
}

int SkyloWrapper::SetShutterSpeed(void* handle, int speed)
{
    return AskResult(NewSkyloRequest(1606, handle, speed));
}

// The sensor number goes out with the request, and the reply carries just that sensor's value at
// offset 4.
int SkyloWrapper::TemperatureSensorInfo(void* handle, int sensor, int* value)
{
    return AskInts(NewSkyloRequest(1701, handle, sensor), {value});
}

int SkyloWrapper::SetCooling(void* handle, int value)
{
    return AskResult(NewSkyloRequest(1702, handle, value));
}

int SkyloWrapper::SetCoolingPower(void* handle, int power)
{
    return AskResult(NewSkyloRequest(1703, handle, power));
}

// Five values at offsets 4 to 20, so the reply must hold 24 bytes; if one is missing, all five
// outputs become 0. AskInts has room for eight values, which is the limit if this list grows.
int SkyloWrapper::CoolingInfo(void* handle, int* flags, int* level, int* minimum, int* maximum,
                              int* setPoint)
{
    return AskInts(NewSkyloRequest(1704, handle), {flags, level, minimum, maximum, setPoint});
}

int SkyloWrapper::CoolerWarmUp(void* handle)
{
    return AskResult(NewSkyloRequest(1705, handle));
}

// A power of 0 is also what a missing reply leaves behind, so read it together with the result.
int SkyloWrapper::GetWindowHeaterPower(void* handle, int* power)
{
    return AskInts(NewSkyloRequest(1706, handle), {power});
}

int SkyloWrapper::SetWindowHeaterPower(void* handle, int power)
{
    return AskResult(NewSkyloRequest(1707, handle, power));
}

}   // namespace VexaCore
