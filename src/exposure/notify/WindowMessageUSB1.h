#pragma once

#include "VexaExport.h"
#include "exposure/threads/IWindowMessage.h"

namespace VexaCore {

class IUSB1Wrapper;

// The exposure-ready message of a legacy-library camera: the library posts its own message
// when its image is ready, so Set hands the target and the three values, with the camera's
// handle, to the library's ExposureReadyCallback, and Fire does nothing. Borrows the wrapper
// (null: Set does nothing), which must outlive the object; the handle is only passed on.
class VEXA_API WindowMessageUSB1 : public IWindowMessage
{
public:
    WindowMessageUSB1(void* handle, IUSB1Wrapper* wrapper);
    ~WindowMessageUSB1() = default;
    WindowMessageUSB1(const WindowMessageUSB1&) = delete;
    WindowMessageUSB1& operator=(const WindowMessageUSB1&) = delete;

    void Set(HWND window, int message, int wParam, int lParam) override;
    void Fire() override;

private:
    void* handle_;
    IUSB1Wrapper* wrapper_;
};

}   // namespace VexaCore
