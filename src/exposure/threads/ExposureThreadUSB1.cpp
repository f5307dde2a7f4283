#include "exposure/threads/ExposureThreadUSB1.h"

#include <cstring>
#include <memory>

#include "device/legacy/IUSB1Wrapper.h"

namespace VexaCore {

namespace {

// The legacy library bound to one camera's handle.
class USB1RelayCamera : public IRelayCamera
{
public:
    USB1RelayCamera(void* handle, IUSB1Wrapper* wrapper) : handle_(handle), wrapper_(wrapper) {}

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
    const char* CopyImage(unsigned char* buffer, int32_t bytes) override
    {
        const unsigned short* pixels = wrapper_->ImageBuffer(handle_);
        if (pixels == nullptr)
            return "no image pixels";
        std::memcpy(buffer, pixels, static_cast<size_t>(bytes));
        return nullptr;
    }

private:
    void* handle_;
    IUSB1Wrapper* wrapper_;
};

}   // namespace

ExposureThreadUSB1::ExposureThreadUSB1(void* handle, IUSB1Wrapper* wrapper, bool useMapping)
    : RelayExposureThread(std::make_unique<USB1RelayCamera>(handle, wrapper), useMapping)
{}

bool ExposureThreadUSB1::StartExposure(IVexaCameraExposureDetails* details, float seconds)
{
    return StartRelay(details, seconds);
}

bool ExposureThreadUSB1::StartExposure(IVexaCameraExposureDetails*, float, bool, bool)
{
    return false;
}

}   // namespace VexaCore
