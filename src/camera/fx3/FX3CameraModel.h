#pragma once

#include <cstdint>
#include <functional>
#include <memory>

#include "camera/options/ICameraSpecificOptions.h"
#include "exposure/fx3/ExposureThreadFX3WaitTime.h"
#include "exposure/fx3/IExposureThreadFX3PixelCorrector.h"

namespace VexaCore {

// What one FX3 camera model brings to the common start-up: its bitstream, the value writes
// that precede the configuration, its log texts, its details and read-out size. Plain data,
// filled by each model's constructor; the texts and the bitstream live as long as the
// library.
struct FX3CameraModel
{
    struct ValueWrite
    {
        uint16_t code;
        uint16_t value;
    };
    enum class DebugInfo
    {
        Never,   // no dump of the bridge's debug information
        AfterVersion,   // only after a good version read
        Always,
    };

    const unsigned char* bitstream = nullptr;
    int bitstreamLength = 0;
    ValueWrite commands[2] = {};
    int commandCount = 0;

    const char* versionFormat = "";   // six %d: bridge then FPGA version
    DebugInfo debugInfo = DebugInfo::Never;
    const char* configureFailedLine = nullptr;   // logged when the configuration fails
    const char* reloadLine = nullptr;   // logged before the option set reloads its FPGA version

    int width = 0;
    int height = 0;
    int readoutWidth = 0;
    int readoutHeight = 0;
    float xPixelSize = 0;
    float yPixelSize = 0;
    const char* description = "";

    bool cooler = true;
    // The set point given to the cooler right after it is made (hundredths of a degree); only
    // when setCooling is on.
    bool setCooling = false;
    int coolingSetPoint = 0;
};

// The parts a model hands to the start-up. The option set and the wait policy are owned here
// until the start-up installs them as the camera's, so a start-up that stops early frees
// them; the corrector is borrowed (the model keeps it until its threads have stopped).
struct FX3CameraParts
{
    std::unique_ptr<ICameraSpecificOptions> options;
    // Makes the option set at its step, after the configuration, when no set was made before
    // the start-up; with neither, the thread gets the null option table.
    std::function<ICameraSpecificOptions*()> makeOptions;
    std::unique_ptr<ExposureThreadFX3WaitTime> waitTime;
    IExposureThreadFX3PixelCorrector* corrector = nullptr;
};

}   // namespace VexaCore
