#include "platform/hid/IHidPlatform.h"

#include <atomic>

#include "platform/hid/HidPlatformHidapi.h"

namespace VexaCore::Platform {

namespace {

constinit std::atomic<IHidPlatform*> g_installed{nullptr};

IHidPlatform* RealLayer()
{
    // Never destroyed: handles may outlive static destruction in a host's exit path.
    static HidPlatformHidapi* real = new HidPlatformHidapi();
    return real;
}

} // namespace

IHidPlatform* IHidPlatform::App()
{
    IHidPlatform* installed = g_installed.load(std::memory_order_acquire);
    return installed != nullptr ? installed : RealLayer();
}

void IHidPlatform::SetApp(IHidPlatform* platform)
{
    g_installed.store(platform, std::memory_order_release);
}

} // namespace VexaCore::Platform
