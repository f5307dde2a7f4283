#pragma once

namespace VexaCore {

// A host's window, as the exposure-ready message addresses it: an opaque value that the system
// only stores and hands back to the message queue. Null means no window.
using HWND = void*;

}   // namespace VexaCore
