#pragma once

#include "VexaExport.h"

namespace VexaCore {

// The "CMD" command channel of the SciCam and SonySci families over SPI. A frame is "CMD", the
// opcode, the payload and one zero byte per answer byte wanted; the answer is what comes back
// in the positions of those zeros. Words travel big-endian.
class VEXA_API ISciCamDevice
{
public:
    virtual ~ISciCamDevice() = default;

    virtual bool Command(int opcode, const unsigned char* payload, int payloadLength,
                         unsigned char* answer, int answerLength) = 0;
    // bytes: the frame after "CMD", opcode included.
    virtual bool CommandRaw(const unsigned char* bytes, int length, unsigned char* answer,
                            unsigned int answerLength) = 0;
    virtual bool CommandRead(int opcode, unsigned char* answer, unsigned int length) = 0;
    virtual bool SendCommand(int opcode) = 0;
    virtual bool SendCommandWord(int opcode, int word) = 0;
    // Clocks length zero bytes and keeps what comes back.
    virtual bool Read(unsigned char* buffer, unsigned int length) = 0;
    virtual bool ReadWord(int opcode, int word, int* answer) = 0;
    // The channel handshake; showMessage asks for a message box when it fails twice.
    virtual bool Sync(bool showMessage) = 0;
};

} // namespace VexaCore
