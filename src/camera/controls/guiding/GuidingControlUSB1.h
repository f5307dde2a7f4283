#pragma once

#include "VexaExport.h"
#include "camera/controls/guiding/GuidingControlBase.h"

namespace VexaCore {

class IUSB1Wrapper;

// The guide port of a legacy-library camera: the library's own guide calls, with the library's
// handle of the camera. They run through the base, under the camera I/O lock, like every other
// guide port. A pulse is the library's Guide, the wait and StopGuiding, so that the state and
// the lock follow it as for the other cameras; the library's own pulse is not used. The
// library's results are not passed on. The wrapper is borrowed and outlives the camera.
class VEXA_API GuidingControlUSB1 : public GuidingControlBase
{
public:
    GuidingControlUSB1(ICameraIO* io, void* handle, IUSB1Wrapper* wrapper);

protected:
    void DoGuide(int direction) override;
    void DoGuidePort(int bits) override;
    void DoStopGuiding() override;

private:
    void* handle_;
    IUSB1Wrapper* wrapper_;
};

}   // namespace VexaCore
