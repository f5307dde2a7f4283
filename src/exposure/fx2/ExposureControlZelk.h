#pragma once

#include "VexaExport.h"
#include "exposure/fx2/ExposureControlBase.h"

namespace VexaCore {

// The exposure control of the Zelk family: exposure codes in microseconds below 50 ms and in
// milliseconds up to 3 s, two-byte trigger replies (one parallel-bus word), and the amplifier
// command before a read request of a non-positive length. Ownership and threads as
// ExposureControlBase.
class VEXA_API ExposureControlZelk : public ExposureControlBase
{
public:
    static constexpr int AmplifierCommand = 2;

    ExposureControlZelk(IVexaCameraDetails* cameraDetails, IManagableVexaCameraControl* control,
                        ICommandDevice* commands, IFX2Device* fx2, IParDevice* par,
                        IGuidingControl* guiding, bool useMapping);

protected:
    void AssertExposureTime() override;
    void SendAmpCommand() override;
    int GetTriggerReplyLength() const override;
};

}   // namespace VexaCore
