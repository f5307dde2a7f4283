/*
 * Ties the relay exposure thread to the legacy library by handing the base class a relay camera
 * that copies each image out of the library's pixel buffer.
 */
#include "exposure/threads/ExposureThreadUSB1.h"

#include <cstring>
#include <memory>

#include "device/legacy/IUSB1Wrapper.h"
#include "exposure/threads/WrapperRelayCamera.h"

namespace VexaCore {

namespace {

// The legacy library bound to one camera's handle.
class USB1RelayCamera : public WrapperRelayCamera<IUSB1Wrapper>
{
public:
    using WrapperRelayCamera::WrapperRelayCamera;

    const char* CopyImage(unsigned char* buffer, int32_t bytes) override
    {
        const unsigned short* pixels = wrapper_->ImageBuffer(handle_);
        if (pixels == nullptr)
            return "no image pixels";
        // The length counts bytes, not 16-bit pixels: 100 pixels need 200. It must not be
        // negative, as the cast would make it huge.
        std::memcpy(buffer, pixels, static_cast<size_t>(bytes));
        return nullptr;
    }
};

}   // namespace

ExposureThreadUSB1::ExposureThreadUSB1(void* handle, IUSB1Wrapper* wrapper, bool useMapping)
    : RelayExposureThread(std::make_unique<USB1RelayCamera>(handle, wrapper), useMapping)
{}

bool ExposureThreadUSB1::StartExposure(IVexaCameraExposureDetails* details, float seconds)
{
    return StartRelay(details, seconds);
}

// Calls through IExposureThread land here, so starting needs the concrete type.
bool ExposureThreadUSB1::StartExposure(IVexaCameraExposureDetails*, float, bool, bool)
{
    return false;
}

}   // namespace VexaCore
