/*
 * Discards the target and posts nothing, so Fire needs no earlier Set.
 */
#include "exposure/notify/WindowMessageEmpty.h"

namespace VexaCore {

void WindowMessageEmpty::Set(HWND, int, int, int)
{}

void WindowMessageEmpty::Fire()
{}

}   // namespace VexaCore
