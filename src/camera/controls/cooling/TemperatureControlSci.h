#pragma once

#include "VexaExport.h"
#include "camera/controls/cooling/TemperatureControlBase.h"

namespace VexaCore {

class IEEPDevice;
class ISciCamDevice;

// The cooler of the SciCam and SonySci families: "CMD" frames on the SPI command channel, each
// answered in the frame's trailing bytes as big-endian words.
//
//   54 -> count; 52 -> flags, maximum, minimum; 53 -> level, flags, set point (2 unused);
//   55 00 i -> type, raw (2 unused); 56 hi lo -> byte 1 = 1 (56 FF level sets a power level);
//   57 warm up; 58 01 power sets the window heater, whose power the camera also keeps in its
//   EEPROM (I2C device 0x51, memory address 256, one byte).
//
// Flags are a signed 16-bit word (0xFFFF is -1, no cooler). A camera that answers the channel
// handshake counts as cooled even without sensors and cooler bits: its setters reach the
// camera, but no worker runs. Borrows the I/O lock, the channel and the EEPROM from the camera,
// which owns the control and deletes it before them.
class VEXA_API TemperatureControlSci : public TemperatureControlBase
{
public:
    static constexpr int StartWaitMs = 1000;
    static constexpr int HeaterEepromDevice = 0x51;
    static constexpr int HeaterEepromAddress = 256;
    static constexpr int HeaterReadTimeoutMs = 60000;
    static constexpr int MaxHeaterPower = 255;

    TemperatureControlSci(ICameraIO* io, ISciCamDevice* sci, IEEPDevice* eeprom, bool heater);
    ~TemperatureControlSci() override;

protected:
    void DoUpdate() override;
    int DoSetCooling(int setPoint) override;
    int DoSetCoolingPower(int level) override;
    int DoCoolerWarmUp() override;
    // Without a heater 5; a power outside 0..255 answers 1; then command 58 and the EEPROM
    // byte, 0 when all succeed and 7 at the first failure.
    int DoSetWindowHeaterPower(int power) override;
    // Without a heater 5; the EEPROM byte into the low byte of *power (0 first), 7 on failure.
    int DoGetWindowHeaterPower(int* power) override;

private:
    bool Command(int opcode, const unsigned char* payload, int payloadLength, unsigned char* answer,
                 int answerLength);
    bool SendSetWord(int high, int low);

    ISciCamDevice* sci_;
    IEEPDevice* eeprom_;
};

}   // namespace VexaCore
