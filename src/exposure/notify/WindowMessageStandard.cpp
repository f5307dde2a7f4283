#include "exposure/notify/WindowMessageStandard.h"

#include "platform/MessageWindow.h"

namespace VexaCore {

void WindowMessageStandard::Set(HWND window, int message, int wParam, int lParam)
{
    std::lock_guard<std::mutex> hold(mutex_);
    window_ = window;
    message_ = message;
    wParam_ = wParam;
    lParam_ = lParam;
}

void WindowMessageStandard::Fire()
{
    std::lock_guard<std::mutex> hold(mutex_);
    if (window_ == nullptr)
        return;
    // A refused post is not an error of the exposure: the image is published all the same.
    (void)Platform::PostWindowMessage(window_, message_, wParam_, lParam_);
}

}   // namespace VexaCore
