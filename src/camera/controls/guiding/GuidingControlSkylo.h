#pragma once

#include "VexaExport.h"
#include "camera/controls/guiding/GuidingControlBase.h"

namespace VexaCore {

class ISkyloWrapper;

// The guide port of a remote camera: the remote service's guide calls, with the service's
// handle of the camera. They run through the base, under the camera I/O lock (outside the
// wrapper's own lock, which each request takes). A pulse is the wrapper's Guide, the wait and
// StopGuiding, so that the state and the lock follow it as for the other cameras; the
// service's own pulse is not used. The service's results are not passed on. The wrapper is
// borrowed and outlives the camera.
class VEXA_API GuidingControlSkylo : public GuidingControlBase
{
public:
    GuidingControlSkylo(ICameraIO* io, void* handle, ISkyloWrapper* wrapper);

protected:
    void DoGuide(int direction) override;
    void DoGuidePort(int bits) override;
    void DoStopGuiding() override;

private:
    void* handle_;
    ISkyloWrapper* wrapper_;
};

}   // namespace VexaCore
