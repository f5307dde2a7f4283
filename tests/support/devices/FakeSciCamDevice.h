#pragma once

#include <string>

#include "device/fx2/ISciCamDevice.h"
#include "support/devices/FakeScript.h"

namespace VexaTest {

// The SciCam "CMD" channel for the cameras above it. All eight operations are journaled with
// their opcode, word and lengths (Command and CommandRaw also with the bytes sent) and answer
// the script's verdict. Answers fill from their reply, zeros past its end; ReadWord hands out
// the reply's result (a scripted int); Sync answers true unless scripted.
class FakeSciCamDevice : public VexaCore::ISciCamDevice
{
public:
    explicit FakeSciCamDevice(CallJournal* journal = nullptr, std::string label = "SciCam");

    bool Command(int opcode, const unsigned char* payload, int payloadLength, unsigned char* answer,
                 int answerLength) override;
    bool CommandRaw(const unsigned char* bytes, int length, unsigned char* answer,
                    unsigned int answerLength) override;
    bool CommandRead(int opcode, unsigned char* answer, unsigned int length) override;
    bool SendCommand(int opcode) override;
    bool SendCommandWord(int opcode, int word) override;
    bool Read(unsigned char* buffer, unsigned int length) override;
    bool ReadWord(int opcode, int word, int* answer) override;
    bool Sync(bool showMessage) override;

    FakeScript& Script() { return script_; }

private:
    static bool Answer(const FakeAnswer& reply, unsigned char* answer, int length);

    FakeScript script_;
};

}   // namespace VexaTest
