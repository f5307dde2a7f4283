/*
 * Gives callers who don't need the FlyCapture2 error type a short form of the camera operations.
 * Each short form hands a local int to the virtual overload of the same name, which does the work
 * in the derived device, and passes its bool answer on unchanged. Two devices are compared by
 * serial number alone, whatever their open state.
 */
#include "device/flycapture/IFlyCaptureDevice.h"

namespace VexaCore {

bool IFlyCaptureDevice::StartCapture()
{
    int error = 0;
    // The int* argument is what selects the virtual overload; without it this method would call
    // itself without end.
    return StartCapture(&error);
}

bool IFlyCaptureDevice::StopCapture()
{
    int error = 0;
    return StopCapture(&error);
}

bool IFlyCaptureDevice::DownloadImage()
{
    int error = 0;
    return DownloadImage(&error);
}

bool IFlyCaptureDevice::SetShutterInfo(bool unused1, bool unused2, float value)
{
    int error = 0;
    return SetShutterInfo(unused1, unused2, value, &error);
}

bool IFlyCaptureDevice::SetTriggerMode(bool on, unsigned mode, unsigned parameter, unsigned source)
{
    int error = 0;
    return SetTriggerMode(on, mode, parameter, source, &error);
}

bool IFlyCaptureDevice::SetConfigDropFrames(int timeout, bool flag)
{
    int error = 0;
    return SetConfigDropFrames(timeout, flag, &error);
}

bool IFlyCaptureDevice::SetExposureModes(int xStart, int yStart, int width, int height, int xBin,
                                         int yBin, int colourType)
{
    int error = 0;
    return SetExposureModes(xStart, yStart, width, height, xBin, yBin, colourType, &error);
}

bool IFlyCaptureDevice::RestoreFromMemoryChannel(unsigned channel)
{
    int error = 0;
    return RestoreFromMemoryChannel(channel, &error);
}

bool IFlyCaptureDevice::WriteRegister(unsigned address, unsigned value, bool broadcast)
{
    int error = 0;
    return WriteRegister(address, value, broadcast, &error);
}

bool IFlyCaptureDevice::ReadRegister(unsigned address, unsigned* value)
{
    int error = 0;
    return ReadRegister(address, value, &error);
}

bool IFlyCaptureDevice::IsTheSameAs(IFlyCaptureDevice* other)
{
    // The null test stands first so that && skips the serial number call on a null other.
    return other != nullptr && SerialNumber() == other->SerialNumber();
}

} // namespace VexaCore
