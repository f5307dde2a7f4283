#pragma once

#include <cstdint>

#include "exposure/threads/IRelayCamera.h"

namespace VexaCore {

// The relay operations of a wrapper whose calls take the camera's handle first (the legacy
// library's and the remote service's wrappers name them alike): each call binds the handle.
// Only the image copy differs between wrappers, so the adapter of each wrapper derives from this
// and adds CopyImage. Borrows the wrapper.
template <class Wrapper>
class WrapperRelayCamera : public IRelayCamera
{
public:
    WrapperRelayCamera(void* handle, Wrapper* wrapper) : handle_(handle), wrapper_(wrapper) {}

    void* Handle() const override { return handle_; }
    int Bin(int x, int y) override { return wrapper_->Bin(handle_, x, y); }
    int Subframe(int x, int y, int width, int height) override
    {
        return wrapper_->Subframe(handle_, x, y, width, height);
    }
    int SetPreview(bool on) override { return wrapper_->SetPreview(handle_, on); }
    int StartExposure(float seconds) override { return wrapper_->StartExposure(handle_, seconds); }
    bool ImageReady() override { return wrapper_->ImageReady(handle_); }
    int AbortExposure() override { return wrapper_->AbortExposure(handle_); }
    int CameraState() override { return wrapper_->CameraState(handle_); }
    int GetImageData(int* x, int* y, int* width, int* height, int* xBin, int* yBin) override
    {
        return wrapper_->GetImageData(handle_, x, y, width, height, xBin, yBin);
    }

protected:
    void* handle_;
    Wrapper* wrapper_;
};

}   // namespace VexaCore
