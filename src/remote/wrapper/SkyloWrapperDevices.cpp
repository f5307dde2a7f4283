// Remote devices by index (methods 101-102, 201-215).
#include "remote/wrapper/SkyloWrapper.h"

#include <cstdint>

#include "core/threading/ScopedLock.h"
#include "remote/wrapper/SkyloRequest.h"

namespace VexaCore {

int SkyloWrapper::APIVersion()
{
    return AskResult(NewSkyloRequest(101), -1);
}

int SkyloWrapper::DLLVersion()
{
    return AskResult(NewSkyloRequest(102), -1);
}

int SkyloWrapper::DeviceCount()
{
    return AskResult(NewSkyloRequest(201), 0);
}

bool SkyloWrapper::DeviceIsPresent(int index)
{
    return AskBool(NewSkyloRequest(202, index));
}

bool SkyloWrapper::DevicePresent(int index)
{
    return AskBool(NewSkyloRequest(203, index));
}

bool SkyloWrapper::DeviceInUse(int index)
{
    return AskBool(NewSkyloRequest(204, index));
}

bool SkyloWrapper::DeviceName(int index, char* name)
{
    return AskDeviceText(NewSkyloRequest(205, index), name);
}

bool SkyloWrapper::DeviceSerial(int index, char* serial)
{
    return AskDeviceText(NewSkyloRequest(206, index), serial);
}

bool SkyloWrapper::DeviceIsCamera(int index)
{
    return AskBool(NewSkyloRequest(207, index));
}

bool SkyloWrapper::DeviceHasFilterWheel(int index)
{
    return AskBool(NewSkyloRequest(208, index));
}

bool SkyloWrapper::DeviceHasGuidePort(int index)
{
    return AskBool(NewSkyloRequest(209, index));
}

int SkyloWrapper::DeviceGetVIDPID(int index, int* vid, int* pid)
{
    // Method 210 is not used; this query came later and took 215.
    return AskInts(NewSkyloRequest(215, index), {vid, pid}, 0);
}

// Unlike the other methods here, this one reads the reply itself, because the 32-bit answer has to
// be widened to a pointer. A failed exchange gives nullptr, and so does a successful reply holding
// 0, so a caller can't tell the two apart.
void* SkyloWrapper::Connect(int index)
{
    // Held until the method returns, so it covers both sending the request and reading the integer
    // out of the reply.
    ScopedLock<VexaLock> hold(lock_);
    // The service sends handles as 32 bits. A reply of 5 becomes the pointer value 5.
    int32_t handle = 0;
    if (!Ask(NewSkyloRequest(211, index)).Int(0, handle).Ok())
        return nullptr;
    // Sign-extended: the service's -1 is the handle with every bit set.
    return reinterpret_cast<void*>(static_cast<intptr_t>(handle));
}

// From here on a request carries the handle that Connect returned, not the device index.
bool SkyloWrapper::IsConnected(void* handle)
{
    return AskBool(NewSkyloRequest(212, handle));
}

bool SkyloWrapper::Disconnect(void* handle)
{
    return AskBool(NewSkyloRequest(213, handle));
}

}   // namespace VexaCore
