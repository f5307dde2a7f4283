/*
 * Brings up a Sony camera from parts its model has already made, and reads sensor registers back
 * afterwards. The constructor takes ownership of the parts, fills a model record, and passes it
 * with the option set, wait policy and corrector to StartUp. Only when that succeeds does it log
 * the debug data, mark the camera initialised and check the registers. The product ID is the
 * switch for model differences in the wait policy, power-up, fast mode and check.
 */
#include "camera/fx3/VexaCameraSonyIMXBase.h"

#include <set>
#include <utility>
#include <vector>

#include "camera/options/CameraSpecificOptionsSonyIMX428.h"
#include "camera/options/CameraSpecificOptionsSonyIMX455.h"
#include "core/diagnostics/DebugHelper.h"
#include "device/fx3/FX3Device.h"
#include "device/fx3/FX3FPGARegisterSetupSonyIMX428.h"
#include "device/fx3/IFX3ErrorReports.h"
#include "exposure/fx3/ExposureThreadFX3.h"
#include "exposure/fx3/ExposureThreadFX3WaitTimeSonyIMX428.h"
#include "exposure/fx3/ExposureThreadFX3WaitTimeSonyIMX455.h"
#include "exposure/fx3/IExposureThreadFX3PixelCorrector.h"

namespace VexaCore {

namespace {
constexpr uint16_t RegisterCommand = 7;
constexpr uint8_t ReadBit = 0x80;
constexpr uint8_t IMX304Chip = 0x02;
constexpr uint8_t IMX304Register = 0x01;
constexpr uint8_t IMX304Expected = 0xD0;
constexpr uint8_t IMX455Expected = 0x40;

// Picks the log text by the concrete type of the option set, the first match winning. A null or
// other option set gives null.
const char* ReloadLine(CameraSpecificOptionsBase* options)
{
    if (dynamic_cast<CameraSpecificOptionsSonyIMX455*>(options) != nullptr)
        return "Reloading FPGA version for IMX455";
    if (dynamic_cast<CameraSpecificOptionsSonyIMX428*>(options) != nullptr)
        return "Reloading FPGA version for IMX428";
    return nullptr;
}

// The registers of the standard IMX428 check with the value the set-up leaves in each: the
// first distinct (chip, register) pairs of its write list, in list order, each expected to
// hold the last value the list writes to it, so that check and set-up agree by construction.
std::vector<ChipRegisterWrite> IMX428Expected()
{
    const auto frames = FX3FPGARegisterSetupSonyIMX428::Frames(false);
    std::vector<ChipRegisterWrite> pairs;
    // For example, writes (2,1)=5, (2,3)=7, (2,1)=9 first give the pairs (2,1) and (2,3); the last
    // loop then sets their values to 9 and 7.
    std::set<std::pair<uint8_t, uint8_t>> seen;
    for (const ChipRegisterWrite& frame : frames) {
        if (seen.insert({frame.chip, frame.address}).second)
            pairs.push_back(frame);
    }
    // Cuts the list before the values are settled. The loop below still scans all frames, so a
    // later write beyond the cut counts for a pair that was kept.
    if (pairs.size() > static_cast<size_t>(VexaCameraSonyIMXBase::IMX428CheckReads))
        pairs.resize(VexaCameraSonyIMXBase::IMX428CheckReads);
    for (ChipRegisterWrite& pair : pairs) {
        for (const ChipRegisterWrite& frame : frames) {
            if (frame.chip == pair.chip && frame.address == pair.address)
                pair.value = frame.value;
        }
    }
    return pairs;
}
}   // namespace

// Static because the models call it while making their parts, before any of the camera exists.
IFX3Device* VexaCameraSonyIMXBase::DeviceFor(ILibUSBDevice* device, IFX3Device* fx3)
{
    return fx3 != nullptr ? fx3 : new FX3Device(device);
}

// The owning members come before powerUp_ in declaration order, so the raw setup pointer it
// receives already has an owner. Fx3() can be used there because the FX3 base is complete by then.
VexaCameraSonyIMXBase::VexaCameraSonyIMXBase(void* handle, ILibUSBDevice* device,
                                             const unsigned char* bitstream, int length,
                                             bool coolingOff, int width, int height,
                                             float xPixelSize, float yPixelSize,
                                             const char* description, uint16_t productID,
                                             FX3FPGARegisterSetupBase* setup,
                                             CameraSpecificOptionsBase* options, IFX3Device* fx3,
                                             IExposureThreadFX3PixelCorrector* corrector, bool half)
    : VexaCameraFX3Base(handle, device, &powerUp_, fx3),
      setup_(setup),
      options_(options),
      corrector_(corrector),
      productID_(productID),
      powerUp_(Fx3(), setup, productID == IMX455PID)
{
    FX3CameraModel model;
    model.bitstream = bitstream;
    model.bitstreamLength = length;
    model.commands[0] = {0x801, 2};
    model.commands[1] = {0x802, 6};
    model.commandCount = 2;
    model.versionFormat = "SonyIMX Version FX3: %d.%d.%d FPGA %d.%d.%d";
    // Uses the raw parameter, which stays usable after options_ is moved from below.
    model.reloadLine = ReloadLine(options);
    // Only the reported size is halved: 1920 x 1200 becomes 960 x 600, while the readout size
    // keeps the sensor's full values.
    model.width = half ? width / 2 : width;
    model.height = half ? height / 2 : height;
    model.readoutWidth = width;
    model.readoutHeight = height;
    model.xPixelSize = xPixelSize;
    model.yPixelSize = yPixelSize;
    model.description = description;
    model.cooler = !coolingOff;
    // Hundredths of a degree: a set point of -0.10 °C.
    model.setCooling = half;
    model.coolingSetPoint = -10;

    FX3CameraParts parts;
    // Ownership passes on to StartUp here, so options_ is null from this line on.
    parts.options = std::move(options_);
    if (productID == IMX455PID)
        parts.waitTime = std::make_unique<ExposureThreadFX3WaitTimeSonyIMX455>();
    else
        parts.waitTime = std::make_unique<ExposureThreadFX3WaitTimeSonyIMX428>();
    // Only lent: corrector_ stays the owner and has to outlive the exposure thread.
    parts.corrector = corrector_.get();
    // An early stop leaves the camera constructed but not initialised, so its destructor still
    // runs and releases what was made.
    if (!StartUp(model, std::move(parts)))
        return;

    DebugHelper::App()->WriteLine("DebugInfo");
    int bufferLength = 0;
    // The device keeps a zero byte behind the buffer, so the text ends inside it.
    const unsigned char* buffer = Fx3()->GetDebugBuffer(bufferLength);
    DebugHelper::App()->WriteLine("%s", reinterpret_cast<const char*>(buffer));
    Fx3()->GetErrorReports()->Print();

    // Set before the check, whose mismatches are only logged and do not change the initialised
    // state.
    SetIsInit(true);
    CheckRegisters();
}

VexaCameraSonyIMXBase::~VexaCameraSonyIMXBase()
{
    // Model destructors have already called Teardown when this runs, so it has to tolerate
    // repeated calls. It is needed here too, before the members that the thread borrows are
    // destroyed.
    Teardown();
}

bool VexaCameraSonyIMXBase::StartFastExposure(int milliseconds)
{
    if (productID_ == IMX455PID)
        return false;
    return StartFastOnThread(milliseconds);
}

// Sends a request frame and then fetches one byte through the same command number, so the two
// transfers must stay together and in this order. If the send fails, value is left untouched. Chip
// 0x02 goes out as 0x02 | 0x80 = 0x82.
bool VexaCameraSonyIMXBase::ReadRegister(uint8_t chip, uint8_t address, uint8_t& value)
{
    const unsigned char frame[4] = {0x02, static_cast<unsigned char>(chip | ReadBit), address,
                                    0x01};
    if (!Fx3()->SendCommandBytes(RegisterCommand, sizeof frame, frame))
        return false;
    return Fx3()->GetValueBytes(RegisterCommand, 1, &value);
}

// Works like ReadRegister but with a 16-bit address, high byte first: address 99 is sent as 0x00,
// 0x63.
bool VexaCameraSonyIMXBase::ReadWideRegister(uint16_t address, uint8_t& value)
{
    const unsigned char frame[5] = {0x03, 0x82, static_cast<unsigned char>(address >> 8),
                                    static_cast<unsigned char>(address & 0xFF), 0x01};
    if (!Fx3()->SendCommandBytes(RegisterCommand, sizeof frame, frame))
        return false;
    return Fx3()->GetValueBytes(RegisterCommand, 1, &value);
}

void VexaCameraSonyIMXBase::CheckRegisters()
{
    const IVexaDebug* log = DebugHelper::App();
    switch (productID_) {
        case IMX428PID:
            for (const ChipRegisterWrite& expected : IMX428Expected()) {
                // Starts from 0 for each register, so that a failed send cannot leave the previous
                // register's value to be compared.
                uint8_t value = 0;
                ReadRegister(expected.chip, expected.address, value);
                if (value != expected.value)
                    log->WriteLine("Not Expected!!");
            }
            break;
        case 0xDFC5:
        case 0xDFC9: {
            // If the send fails this stays 0, which differs from 0xD0 and is logged like a
            // mismatch.
            uint8_t value = 0;
            ReadRegister(IMX304Chip, IMX304Register, value);
            if (value != IMX304Expected)
                log->WriteLine("Not Expected!!");
            break;
        }
        case IMX455PID:
            for (uint16_t address = 0; address < IMX455CheckReads; ++address) {
                uint8_t value = 0;
                ReadWideRegister(address, value);
                if (value != 0)
                    log->WriteLine("Not 0");
                if (value != IMX455Expected)
                    log->WriteLine("Not Expected!!");
            }
            break;
        default:
            break;
    }
}

}   // namespace VexaCore
