#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "sim/usb/SimFx2Answer.h"
#include "sim/usb/SimSpiCmdSlave.h"

namespace VexaSim {

class SimFx2Board;
class SimFx2Controller;
struct SimFx2CameraCommand;

// What the controller of a simulated Vym, SciCam or SonySci camera answers while its camera
// starts up (nothing for the other families).
//
// Vym ("Vym" frames on I2C 0x40; replies queued for the parallel bus, one byte per word):
//   11 p   the echo: each of the six probes takes the next scripted reply (default: the right
//          answer for p), which is the answer byte, nothing, or n wrong words; any other byte
//          gets no reply
//   FD     the controller's reset, recorded only
//   0A     the information block: protocol, description NUL, manufacturer NUL, capabilities,
//          width + 1, height + 1, pixel sizes x 100, bin maxima, one spare value (values
//          little-endian); optionally cut after n bytes
//   2C     the application start: k x "W", then the last byte (default "I"; or none)
//   3E     flags (32 bits) and serial (16 bits), little-endian; or silent for k requests
// SciCam ("CMD" slave on chip select 2):
//   01     the 64-byte block (protocol low at 1, high at 3, capabilities at 5, width, height,
//          pixel sizes x 100 and bin maxima big-endian from 6, the description in every second
//          byte from 21 with its NUL); every other byte 0x5A
//   2C     arms the application start: the following unframed one-byte reads answer 00 k
//          times, then "I" (or never)
// SonySci ("CMD"): 01 gives 64 big-endian words (0x5A00 | protocol low, the level, each
//   character as 0x5A00 | c and a NUL as 0x5A00 unless the text has 80 characters, then the
//   capability word, width, height, pixel sizes x 100 and bin maxima; 0x5A5A after; a block
//   that runs longer is cut at 128 bytes); 3E gives 5A 5A, flags and serial (big-endian); 91
//   the clear time in ms; 2C arms the application start as for SciCam. Any opcode can stall.
//
// The state is guarded by the board's lock; every member may be called from any thread.
class SimFx2StartupModel
{
public:
    static constexpr int EchoCommand = 0x11;
    static constexpr int ResetCommand = 0xFD;
    static constexpr int InformationCommand = 0x0A;
    static constexpr int AppInitCommand = 0x2C;
    static constexpr int IdentityCommand = 0x3E;
    static constexpr int InformationOpcode = 0x01;
    static constexpr int ClearVRegOpcode = 0x91;
    static constexpr uint8_t Unused = 0x5A;
    static constexpr int SonySciTextLimit = 80;

    // The simulator's own copy of the Vym echo constants.
    static constexpr uint8_t EchoProbes[6] = {0x3A, 0x5C, 0x71, 0x19, 0x2B, 0x4E};
    static constexpr uint8_t EchoAnswers[6] = {0xC5, 0xA3, 0x8E, 0xE6, 0xD4, 0xB1};

    struct Information
    {
        int protocol = 0x0102;
        int level = 1;   // SonySci
        std::string description = "Simulated camera";
        std::string manufacturer = "Simulated maker";
        int capabilities = 0;
        int width = 640;
        int height = 480;
        int xPixelSize = 645;   // x 100
        int yPixelSize = 645;
        int xBinMax = 4;
        int yBinMax = 4;
    };

    struct Echo
    {
        enum Kind
        {
            Answer,
            Silent,
            Wrong,
        };
        Kind kind = Answer;
        int wrongWords = 1;
    };

    struct AppInit
    {
        int waits = 0;   // "W" (Vym) or 00 (CMD) answers first
        std::optional<uint8_t> last = 'I';
        bool endless = false;   // Vym: "W" for as long as the camera reads
    };

    // Vym: "W" words queued for an endless application start.
    static constexpr int EndlessWaits = 20000;

    SimFx2StartupModel(SimFx2Board& board, SimFx2Controller& controller,
                       SimFx2ViolationSink violation);
    ~SimFx2StartupModel();
    SimFx2StartupModel(const SimFx2StartupModel&) = delete;
    SimFx2StartupModel& operator=(const SimFx2StartupModel&) = delete;

    void SetInformation(const Information& information);
    Information GetInformation() const;
    // Vym: the block stops after this many bytes (-1: whole).
    void CutInformationAfter(int bytes);
    void ScriptEcho(std::vector<Echo> replies);
    void SetAppInit(const AppInit& appInit);
    void SetIdentity(uint32_t flags, uint16_t serial);
    // Vym: the next k identity requests get no reply (-1: none ever).
    void SilenceIdentity(int k);
    void SetClearVRegMs(int ms);
    // SonySci: the next `times` frames of opcode (-1: all) stall on the bridge.
    void StallOpcode(int opcode, int times);

    int ResetsSeen() const;
    int EchoesSeen() const;

private:
    std::vector<uint8_t> OnVym(const SimFx2CameraCommand& command);
    std::vector<uint8_t> VymBlock() const;
    std::vector<uint8_t> SciCamBlock() const;
    std::vector<uint8_t> SonySciBlock() const;
    uint8_t OnRawSpi(const std::vector<uint8_t>& sent);

    SimFx2Board& board_;
    SimFx2Controller& controller_;
    SimFx2ViolationSink violation_;
    SimSpiCmdSlave::RawResponder previousRaw_;

    Information information_;
    int cutAfter_ = -1;
    std::vector<Echo> echoes_;
    size_t nextEcho_ = 0;
    AppInit appInit_;
    bool appInitArmed_ = false;
    int appInitReads_ = 0;
    uint32_t flags_ = 0;
    uint16_t serial_ = 0;
    int identitySilent_ = 0;
    int clearVRegMs_ = 500;
    int resets_ = 0;
    int echoesSeen_ = 0;
};

}   // namespace VexaSim
