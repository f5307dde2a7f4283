#pragma once

#include "VexaExport.h"

namespace VexaCore {

class IFlyCaptureImage;

// One FlyCapture camera with the operations that the Ostra camera and its exposure control
// use. Borrowed by its users; its lister owns it.
//
// The operations that talk to the camera (StartCapture to ReadRegister, except IsColour) take
// a last int* that receives the FlyCapture2 error type (0 success) and answer whether it was
// 0. On a device that is not open they answer false, make no camera call and leave the type
// as it was. Overloads without the int* (not virtual) drop the type.
//
// No lock: the camera's locks serialise its callers, and the FlyCapture2 layer lets the
// exposure thread and the facade share the camera (a Close on one thread ends a DownloadImage
// that waits on another).
class VEXA_API IFlyCaptureDevice
{
public:
    // Connects to the camera of the device's own identifier; true when connected.
    virtual bool Open() = 0;
    virtual bool Close() = 0;
    virtual bool IsOpen() = 0;
    // The camera is on the bus now.
    virtual bool IsPresent() = 0;
    // Restores the camera's memory channel 0, stops capturing and closes. Always true.
    virtual bool Suspend() = 0;
    // Applies the family's default camera settings, once after each Suspend (or at first use).
    // Always true: the settings are best effort.
    virtual bool Resume() = 0;
    virtual const char* Name() = 0;
    virtual int SerialNumber() = 0;
    virtual bool StartCapture(int* error) = 0;
    virtual bool StopCapture(int* error) = 0;
    // Retrieves the next frame into Image().
    virtual bool DownloadImage(int* error) = 0;
    // The shutter time in milliseconds, absolute and manual. The two flags are not used.
    virtual bool SetShutterInfo(bool unused1, bool unused2, float value, int* error) = 0;
    virtual bool SetTriggerMode(bool on, unsigned mode, unsigned parameter, unsigned source,
                                int* error) = 0;
    // Grab time-out in milliseconds; frames are dropped, not queued; flag is the grab option.
    virtual bool SetConfigDropFrames(int timeout, bool flag, int* error) = 0;
    // Chooses the Format-7 mode, pixel format, image size and packet size for the sensor size
    // and bins. colourType 2 is a colour camera (any other value monochrome). The image always
    // starts at 0,0, so the first two arguments are not used.
    virtual bool SetExposureModes(int xStart, int yStart, int width, int height, int xBin, int yBin,
                                  int colourType, int* error) = 0;
    // The camera says it is a colour camera; false when closed or when it cannot tell.
    virtual bool IsColour() = 0;
    virtual bool RestoreFromMemoryChannel(unsigned channel, int* error) = 0;
    virtual bool WriteRegister(unsigned address, unsigned value, bool broadcast, int* error) = 0;
    virtual bool ReadRegister(unsigned address, unsigned* value, int* error) = 0;
    // The last frame that DownloadImage retrieved.
    virtual IFlyCaptureImage* Image() = 0;

    bool StartCapture();
    bool StopCapture();
    bool DownloadImage();
    bool SetShutterInfo(bool unused1, bool unused2, float value);
    bool SetTriggerMode(bool on, unsigned mode, unsigned parameter, unsigned source);
    bool SetConfigDropFrames(int timeout, bool flag);
    bool SetExposureModes(int xStart, int yStart, int width, int height, int xBin, int yBin,
                          int colourType);
    bool RestoreFromMemoryChannel(unsigned channel);
    bool WriteRegister(unsigned address, unsigned value, bool broadcast);
    bool ReadRegister(unsigned address, unsigned* value);

    // Same camera: the other is not null and has the same serial number.
    bool IsTheSameAs(IFlyCaptureDevice* other);

protected:
    ~IFlyCaptureDevice() = default;
};

} // namespace VexaCore
