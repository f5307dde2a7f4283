/*
 * Connects the relay exposure thread to a remote service: an adapter copies the image through the
 * wrapper, and both start calls lead to StartRelay.
 */
#include "exposure/threads/ExposureThreadSkylo.h"

#include <memory>

#include "exposure/threads/WrapperRelayCamera.h"
#include "remote/wrapper/ISkyloWrapper.h"

namespace VexaCore {

namespace {

// The remote service bound to one camera's remote handle.
class SkyloRelayCamera : public WrapperRelayCamera<ISkyloWrapper>
{
public:
    using WrapperRelayCamera::WrapperRelayCamera;

    const char* CopyImage(unsigned char* buffer, int32_t bytes) override
    {
        int count = 0;
        wrapper_->ImageBuffer(handle_, &count, buffer, bytes);
        // Null reports success, a text the failure. The count starts at 0, so a call that reports
        // nothing fails any image that is not empty.
        return count == bytes ? nullptr : "image bytes short or long";
    }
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
