#include "platform/flycapture/IFlyCapture2Backend.h"

#include <atomic>

#include "platform/flycapture/FlyCapture2BackendNone.h"

namespace VexaCore::FlyCapture2 {

namespace {

// Constant-initialised, so that a FlyCapture2 object made during static initialisation
// anywhere in the process already finds a backend.
constinit std::atomic<IFlyCapture2Backend*> current{&FlyCapture2BackendNone::App};

} // namespace

IFlyCapture2Backend* IFlyCapture2Backend::App()
{
    return current.load(std::memory_order_acquire);
}

void IFlyCapture2Backend::SetApp(IFlyCapture2Backend* backend)
{
    current.store(backend != nullptr ? backend : &FlyCapture2BackendNone::App,
                  std::memory_order_release);
}

} // namespace VexaCore::FlyCapture2
