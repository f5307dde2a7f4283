#pragma once

#include <cstdint>

#include "VexaExport.h"
#include "device/fx2/ISciCamDevice.h"

namespace VexaCore {

class IFX2Device;
class ISPIDevice;

// The "CMD" channel over the camera's SPI device, with the handshake's reset pulse on the
// camera's port pins (both borrowed). Each operation is one SPI transfer of one frame, whose
// buffer is sized to that frame. No lock, no retries.
//
// The handshake counter is process-wide and shared by every camera; it starts at 0x0100 and
// only Sync advances it. Its low 16 bits travel and are compared, so it keeps working past
// 65535.
class VEXA_API SciCamDevice : public ISciCamDevice
{
public:
    static constexpr uint32_t FirstHandshake = 0x0100;

    SciCamDevice(ISPIDevice* spi, IFX2Device* fx2);

    bool Command(int opcode, const unsigned char* payload, int payloadLength,
                 unsigned char* answer, int answerLength) override;
    bool CommandRaw(const unsigned char* bytes, int length, unsigned char* answer,
                    unsigned int answerLength) override;
    bool CommandRead(int opcode, unsigned char* answer, unsigned int length) override;
    bool SendCommand(int opcode) override;
    bool SendCommandWord(int opcode, int word) override;
    bool Read(unsigned char* buffer, unsigned int length) override;
    bool ReadWord(int opcode, int word, int* answer) override;
    bool Sync(bool showMessage) override;

    // The shared counter, for the owner of the process (and its tests).
    static uint32_t HandshakeCounter();
    static void SetHandshakeCounter(uint32_t value);

private:
    // "CMD", head (headLength bytes, null for none), then answerLength zeros; the answer bytes
    // go to answer when it is given.
    bool Exchange(const unsigned char* head, int headLength, unsigned char* answer,
                  int64_t answerLength);
    // One round of the handshake with counter value c.
    bool Handshake(uint32_t c);

    ISPIDevice* spi_;
    IFX2Device* fx2_;
};

} // namespace VexaCore
