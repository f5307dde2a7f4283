#pragma once

#include <cstdint>

#include "VexaExport.h"
#include "platform/WindowHandle.h"

namespace VexaCore::Platform {

// Message targets for hosts without a window system. A host creates a target, hands its handle
// to the library (the exposure-ready message), and drains what the library posts to it, by
// blocking in GetWindowMessage or by polling the target's eventfd.
//
// Handles come from a process-wide counter and are never reused. Every call looks a handle up
// in a registry of queues held by shared pointers, so a stale, made-up or null handle never
// reaches memory and answers false (or 0, -1), and a post that races a destroy is safe. All
// functions may be called from any thread.
//
// PostWindowMessage never waits beyond a short internal lock and never calls host code, so the
// library may post from its own threads while they hold their locks.

// One posted message, as the host takes it out.
struct WindowMessageRecord
{
    int message = 0;
    int wParam = 0;
    int lParam = 0;
};

constexpr int DefaultMessageWindowCapacity = 10000;

// A new, empty target holding at most capacity messages (below 1 counts as 1); null when its
// eventfd could not be made.
VEXA_API HWND CreateMessageWindow(int capacity = DefaultMessageWindowCapacity);
// Later posts fail, a blocked GetWindowMessage returns false, and the handle is never valid
// again. The eventfd is closed once no call is inside the target any more.
VEXA_API void DestroyMessageWindow(HWND window);

// Appends one message; false for a null, unknown or destroyed handle, and at once for a full
// queue (the drop is counted).
VEXA_API bool PostWindowMessage(HWND window, int message, int wParam, int lParam);
// Messages refused because the queue was full; 0 for an unknown handle.
VEXA_API int64_t DroppedWindowMessages(HWND window);

// Takes the oldest message, waiting up to timeoutMs for one (-1: no limit, 0: no wait). False
// when none came in time, or the handle is unknown or was destroyed (also during the wait).
VEXA_API bool GetWindowMessage(HWND window, WindowMessageRecord* record, int timeoutMs);
// Copies the oldest message without taking it; false when there is none.
VEXA_API bool PeekWindowMessage(HWND window, WindowMessageRecord* record);
// The target's eventfd (close-on-exec, non-blocking), readable exactly while a message waits;
// -1 for an unknown handle. The target owns it: never read or close it.
VEXA_API int WindowMessageFd(HWND window);

}   // namespace VexaCore::Platform
