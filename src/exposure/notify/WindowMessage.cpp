#include "exposure/notify/WindowMessage.h"

#include <type_traits>

#include "exposure/notify/WindowMessageStandard.h"

namespace VexaCore {

namespace {
// Constant-initialised and never destroyed (nothing to destroy), so exposure threads may fire it
// at any time of the process's life, also while the process exits.
constinit WindowMessageStandard AppMessage;
static_assert(std::is_trivially_destructible_v<WindowMessageStandard>);
}   // namespace

WindowMessageStandard* WindowMessage::App()
{
    return &AppMessage;
}

}   // namespace VexaCore
