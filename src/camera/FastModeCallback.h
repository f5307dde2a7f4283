#pragma once

namespace VexaCore {

// The host's fast-mode frame callback: the camera handle, the frame's x and y start (unbinned
// sensor pixels), its binned width and height, the x and y bin, and the pixels (16-bit, row after
// row). Called on the camera's fast-mode thread; the pixels are valid only during the call.
using FastModeCallback = void (*)(void* handle, int xStart, int yStart, int width, int height,
                                  int xBin, int yBin, void* pixels);

}   // namespace VexaCore
