#pragma once

#include "VexaExport.h"
#include "core/events/IDisposable.h"
#include "exposure/fixups/HotPixelSensitivity.h"

namespace VexaCore {

class IVexaCamera;

// Replaces the hot pixels of each downloaded image by a mean of their neighbours. Automatic
// mode finds them in the images themselves (each image is corrected at the pixels found in the
// one before); advanced mode finds them once, in a dark frame the remover exposes with the
// camera's own exposure thread. Pixel index = y * width + x over the image as delivered.
//
// The configuring calls (the facade's, under the camera lock) answer 5 for a colour camera and
// 7 while a dark frame is being calculated, 0 otherwise. RemoveHotPixels runs on the exposure
// thread and always answers 0. Every camera owns one remover and deletes it through
// IDisposable.
class VEXA_API IHotPixelRemover : public IDisposable
{
public:
    // Automatic removal on or off (advanced and exclude off, sensitivity Default).
    virtual int HotPixelAutoRemoval(bool enable, IVexaCamera* camera) = 0;
    virtual int HotPixelAdvancedRemoval(bool enable, bool advanced, bool exclude,
                                        HotPixelSensitivity sensitivity, IVexaCamera* camera) = 0;
    // Starts the dark-frame calculation of an exposure of seconds and answers at once.
    virtual int HotPixelAdvancedStartCalculateHotPixels(IVexaCamera* camera, float seconds) = 0;
    // *done: whether a dark frame's hot pixels are ready. Answers 0 while running or after
    // success, 7 after a dark frame that did not arrive.
    virtual int HotPixelAdvancedCalculationComplete(bool* done) = 0;
    virtual int RemoveHotPixels(unsigned short* pixels, int width, int height) = 0;
};

}   // namespace VexaCore
