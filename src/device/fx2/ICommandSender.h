#pragma once

#include "VexaExport.h"

namespace VexaCore {

// Delivers an FX2 camera's command frames, with retries and one recovery through the camera.
// Each Send... has the family's setter build the frame and then sends it; the frame stays for
// SendCommandBuffer (and a reader's recovery) to send again. No lock of its own: used under the
// camera I/O lock or the command-device lock.
class VEXA_API ICommandSender
{
public:
    virtual ~ICommandSender() = default;

    virtual bool SendCommand(int command) = 0;
    virtual bool SendCommandByte(int command, int byte) = 0;
    virtual bool SendCommandWord(int command, int word) = 0;
    virtual bool SendCommandWordSwap(int command, int word) = 0;
    virtual bool SendCommandInt(int command, int value) = 0;
    // raw: a count n followed by n bytes.
    virtual bool SendCommandRaw(int command, const unsigned char* raw) = 0;
    // The last frame again, unchanged; an empty frame is true without traffic.
    virtual bool SendCommandBuffer() = 0;
    virtual bool SendSerialExchange(int address, const unsigned char* exchange) = 0;
    virtual bool HasBuffer() = 0;
    virtual void ClearBuffer() = 0;
};

} // namespace VexaCore
