#pragma once

#include "VexaExport.h"
#include "exposure/fx2/ExposureControlBase.h"

namespace VexaCore {

// The exposure control of the Vym family and of every camera type without a class of its own:
// a one-byte exposure code (1 to 9 ms, then steps of 10 ms up to 2.46 s), reads of at most
// 100,000 bytes, and the amplifier command before a read request of a non-positive length.
// Ownership and threads as ExposureControlBase.
class VEXA_API ExposureControlStandard : public ExposureControlBase
{
public:
    static constexpr int MaxReadBytes = 100000;
    static constexpr int AmplifierCommand = 2;
    static constexpr int MaxCode = 255;

    ExposureControlStandard(IVexaCameraDetails* cameraDetails, IManagableVexaCameraControl* control,
                            ICommandDevice* commands, IFX2Device* fx2, IParDevice* par,
                            IGuidingControl* guiding, bool useMapping);

protected:
    // 0 s: code 0. Below 0.01 s the code counts milliseconds, otherwise it is hundredths plus
    // 9; limited to 1..255, computed in double.
    void AssertExposureTime() override;
    void SendAmpCommand() override;
    int CorrectN(int bytes) const override;
};

}   // namespace VexaCore
