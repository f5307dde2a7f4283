/*
 * Forwards the target to the library at once and keeps no copy, so the order of Set and Fire does
 * not matter here.
 */
#include "exposure/notify/WindowMessageUSB1.h"

#include "device/legacy/IUSB1Wrapper.h"

namespace VexaCore {

WindowMessageUSB1::WindowMessageUSB1(void* handle, IUSB1Wrapper* wrapper)
    : handle_(handle), wrapper_(wrapper)
{}

void WindowMessageUSB1::Set(HWND window, int message, int wParam, int lParam)
{
    if (wrapper_ != nullptr)
        (void)wrapper_->ExposureReadyCallback(handle_, window, message, wParam, lParam);
}

void WindowMessageUSB1::Fire()
{}

}   // namespace VexaCore
