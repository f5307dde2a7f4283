#pragma once

#include <cstdint>

#include "VexaExport.h"
#include "camera/base/VexaCameraLibUSBBase.h"
#include "device/VexaCameraType.h"

namespace VexaCore {

class IGuidingControl;
class ILibUSBDevice;
class IManagableVexaCameraControl;
class ISciCamDevice;

// The base of every camera behind an FX2 bridge. Its constructor brings the bridge up: claims
// interface 0 with alternate setting 1, loads the bridge firmware (four tries, 500 ms apart)
// and probes the camera EEPROM for the identity value (ten tries, 100 ms apart). The FX2 keeps
// its device after the load, so the camera goes on with the device it was given. The family
// constructor follows and does its own start-up whatever the bridge's state, except where it
// asks BridgeReady.
//
// The exposure entry points hand each request to the exposure thread and answer its verdict.
// The constructor runs on the caller's thread without the I/O lock (no part exists yet);
// ReadColourBlock, which a family calls after its threaded parts exist, takes it.
class VEXA_API VexaCameraFX2Base : public VexaCameraLibUSBBase
{
public:
    VexaCameraFX2Base(void* handle, ILibUSBDevice* device);
    ~VexaCameraFX2Base() override;

    bool StartExposure(float seconds) override;
    bool StartOverlappedExposure() override;
    // The thread's CancelExposure; false without a thread.
    bool StopExposure() override;

    // Claims interface 0 again and, once that succeeded, selects alternate setting 1.
    void ReInitDevice();

    bool BridgeReady() const { return bridgeReady_; }
    // The EEPROM's identity bytes 5, 6, 8, 9 as one little-endian value (0 when not read).
    int32_t Identity() const { return identity_; }

    // Application-start answers read before a parallel-bus family's start-up gives up.
    static constexpr int AppInitReadLimit = 20000;
    // The length of the controller's identity reply.
    static constexpr int IdentityReplyLength = 6;

protected:
    // The capability bits every family reads alike: bit 1 interlaced, 2 external trigger, 3
    // preview, 4 sub-sampling, 6 overlap (both details).
    void ApplyCommonCapabilities(int bits);
    // The first step of the start-ups that talk to the controller through port 0 and I2C
    // (Vym, Zelk, Brivo): port 0 directions 0x9F and value 0x80, the FX2 time-out 50 ms, I2C
    // speed 0, then 200 ms for the controller to settle.
    void PreparePorts();
    // Reads the parallel bus in blocks of 4096 words until a read fails, so that nothing stale
    // is left for the next answer.
    void DrainParallel();
    // Builds the standard exposure thread over the installed parts and installs it (which
    // starts it).
    void InstallStandardExposureThread();
    // The "CMD"-channel families' (SciCam, SonySci) black level: optimum 0, no adjustment.
    void InstallChannelBlackLevel();
    // The parts those families build last, in this order: the post-processor of their type
    // (pre-charge offset 0), the preview, the shutter, the cooler over the channel, their
    // exposure control (given the I/O lock) and the exposure thread.
    void InstallChannelFamilyTail(VexaCameraType type, ISciCamDevice* channel,
                                  IManagableVexaCameraControl* control, IGuidingControl* guiding);
    // After the application start (0x2C) on the "CMD" channel: up to 64 one-byte reads, 10 ms
    // apart, until the controller answers "I". False when it never did.
    static bool WaitForAppInitDone(ISciCamDevice* channel);
    // The box a SciCam-channel camera shows when the application start was not confirmed
    // (only while boxes are allowed).
    static void ShowAppInitFailedBox();

    // Reads the colour block at EEPROM address 1000 into the details, under the I/O lock; an
    // unreadable block or one without its signature keeps the defaults.
    void ReadColourBlock();

    // One probe of a controller's echo handshake: command with the probe byte, a 50 ms pause, a
    // one-byte read. 1: the expected answer; 0: no answer; -1: a wrong answer, after which up to
    // ten more queued bytes are read away and a further 50 ms pass, so the next probe starts on
    // a quiet stream.
    int EchoProbe(int command, unsigned char probe, unsigned char expected);

    // --- The parallel-bus families' (Vym, Zelk) answers ---
    // One answer word through the reader, low byte first; false when it did not come whole.
    bool ReadAnswerWord(int* value);
    // Sends the application start (0x2C) and reads the parallel bus one word at a time: "W"
    // asks to wait, "I" confirms. False on a failed read or any other answer, and after
    // AppInitReadLimit waits, which logs timeoutLine.
    bool StartApplicationOnBus(const char* timeoutLine);
    // Sends the identity request (0x3E) and reads its reply (IdentityReplyLength bytes): up to
    // five reads, 100 ms apart, until one brings bytes; zeros when none did.
    void ReadIdentityReply(unsigned char* reply);
    // The reply's serial number: bytes 4 and 5, little-endian, signed.
    static int IdentitySerial(const unsigned char* reply);
    // Takes the reply's first four bytes (little-endian) as the camera flags, then its serial.
    void ApplyIdentityReply(const unsigned char* reply);

private:
    void StartBridge();
    void ProbeIdentity();
    bool DoReadColourBlock();

    bool bridgeReady_ = false;
    int32_t identity_ = 0;
};

}   // namespace VexaCore
