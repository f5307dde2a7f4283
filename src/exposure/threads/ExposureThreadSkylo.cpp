#include "exposure/threads/ExposureThreadSkylo.h"

#include <memory>

#include "remote/wrapper/ISkyloWrapper.h"

namespace VexaCore {

namespace {

// The remote service bound to one camera's remote handle.
class SkyloRelayCamera : public IRelayCamera
{
public:
    SkyloRelayCamera(void* handle, ISkyloWrapper* wrapper) : handle_(handle), wrapper_(wrapper) {}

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
        int count = 0;
        wrapper_->ImageBuffer(handle_, &count, buffer, bytes);
        return count == bytes ? nullptr : "image bytes short or long";
    }

private:
    void* handle_;
    ISkyloWrapper* wrapper_;
};

}   // namespace

ExposureThreadSkylo::ExposureThreadSkylo(void* handle, ISkyloWrapper* wrapper, bool useMapping)
    : RelayExposureThread(std::make_unique<SkyloRelayCamera>(handle, wrapper), useMapping)
{}

bool ExposureThreadSkylo::StartExposure(IVexaCameraExposureDetails* details, float seconds)
{
    return StartRelay(details, seconds);
}

bool ExposureThreadSkylo::StartExposure(IVexaCameraExposureDetails* details, float seconds, bool,
                                        bool)
{
    return StartRelay(details, seconds);
}

}   // namespace VexaCore
