/*
 * Turns the requested length into the one-byte code of the standard cameras and supplies the two
 * hooks in which they differ from ExposureControlBase: the amplifier command and the cap on the
 * read size. The code uses two scales that meet at 10, which stands for 10 ms on both.
 */
#include "exposure/fx2/ExposureControlStandard.h"

#include <algorithm>

#include "device/fx2/ICommandDevice.h"
#include "exposure/fx2/ExposureControlHelper.h"

namespace VexaCore {

namespace {
constexpr double MillisecondLimit = 0.01;
constexpr int FirstHundredthsCode = 10;
}   // namespace

ExposureControlStandard::ExposureControlStandard(IVexaCameraDetails* cameraDetails,
                                                 IManagableVexaCameraControl* control,
                                                 ICommandDevice* commands, IFX2Device* fx2,
                                                 IParDevice* par, IGuidingControl* guiding,
                                                 bool useMapping)
    : ExposureControlBase(cameraDetails, control, commands, par, fx2, guiding, useMapping)
{}

void ExposureControlStandard::AssertExposureTime()
{
    const double s = RequestedSeconds();
    if (s == 0.0) {
        SetExposureCode(0, 0.0f, false);
        return;
    }
    // The 9.5 is the offset of 9 plus 0.5 for rounding. 0.005 s gives 5.5, so code 5; 0.02 s gives
    // 11.5, so code 11, which reads back as (11 - 9) * 0.01 = 0.02 s. 0.0097 s rounds up to code
    // 10 and is reported as 0.01 s.
    const double raw = s < MillisecondLimit ? s * 1000.0 + 0.5 : s * 100.0 + 9.5;
    const int code = ExposureControlHelper::TruncateClamped(raw, 1, MaxCode);
    const double actual = code < FirstHundredthsCode ? code * 0.001 : (code - 9) * 0.01;
    SetExposureCode(code, static_cast<float>(actual), false);
}

void ExposureControlStandard::SendAmpCommand()
{
    Commands()->SendCommandByte(AmplifierCommand, 1);
}

int ExposureControlStandard::CorrectN(int bytes) const
{
    return std::min(bytes, MaxReadBytes);
}

}   // namespace VexaCore
