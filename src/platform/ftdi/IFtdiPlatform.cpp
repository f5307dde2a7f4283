#include "platform/ftdi/IFtdiPlatform.h"

#include <atomic>

#include "platform/ftdi/FtdiPlatformLibftdi.h"

namespace VexaCore::Platform {

namespace {

constinit std::atomic<IFtdiPlatform*> g_installed{nullptr};

IFtdiPlatform* RealLayer()
{
    // Never destroyed: handles may outlive static destruction in a host's exit path.
    static FtdiPlatformLibftdi* real = new FtdiPlatformLibftdi();
    return real;
}

} // namespace

IFtdiPlatform* IFtdiPlatform::App()
{
    IFtdiPlatform* installed = g_installed.load(std::memory_order_acquire);
    return installed != nullptr ? installed : RealLayer();
}

void IFtdiPlatform::SetApp(IFtdiPlatform* platform)
{
    g_installed.store(platform, std::memory_order_release);
}

} // namespace VexaCore::Platform
