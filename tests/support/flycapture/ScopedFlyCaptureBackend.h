#pragma once

#include "platform/flycapture/IFlyCapture2Backend.h"

namespace VexaTest {

// Makes a backend the FlyCapture2 layer's current one for its lifetime and restores the
// default after. Declare it after the backend and before anything that makes FlyCapture2
// objects, so that those go first.
class ScopedFlyCaptureBackend
{
public:
    explicit ScopedFlyCaptureBackend(VexaCore::FlyCapture2::IFlyCapture2Backend* backend)
    {
        VexaCore::FlyCapture2::IFlyCapture2Backend::SetApp(backend);
    }
    ~ScopedFlyCaptureBackend() { VexaCore::FlyCapture2::IFlyCapture2Backend::SetApp(nullptr); }
    ScopedFlyCaptureBackend(const ScopedFlyCaptureBackend&) = delete;
    ScopedFlyCaptureBackend& operator=(const ScopedFlyCaptureBackend&) = delete;
};

} // namespace VexaTest
