#pragma once

#include <cstdint>

#include "VexaExport.h"

namespace VexaCore {

// The foreign camera that a relay exposure thread drives: the few wrapper operations one
// exposure needs, each bound to the camera's handle. One adapter per wrapper (the legacy
// library, the remote service); the thread owns its adapter, the adapter borrows the wrapper.
// Called on the relay thread only.
class VEXA_API IRelayCamera
{
public:
    virtual ~IRelayCamera() = default;

    virtual void* Handle() const = 0;
    virtual int Bin(int x, int y) = 0;
    virtual int Subframe(int x, int y, int width, int height) = 0;
    virtual int SetPreview(bool on) = 0;
    virtual int StartExposure(float seconds) = 0;
    virtual bool ImageReady() = 0;
    virtual int AbortExposure() = 0;
    // The camera API's state numbers: 0 idle, 2 exposing, 4 downloading, 5 aborting.
    virtual int CameraState() = 0;
    virtual int GetImageData(int* x, int* y, int* width, int* height, int* xBin, int* yBin) = 0;
    // Copies exactly bytes bytes of the last image into buffer. Answers null on success, else
    // why the image could not be had (for the log line).
    virtual const char* CopyImage(unsigned char* buffer, int32_t bytes) = 0;
};

}   // namespace VexaCore
