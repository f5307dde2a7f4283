#pragma once

#include "VexaExport.h"
#include "camera/controls/cooling/TemperatureControlBase.h"

namespace VexaCore {

class ICommandSender;
class IDeviceReader;
class II2CDevice;
class IParDevice;

// The cooler of a Vym camera: camera commands on the I2C command port ("Vym" frames through the
// command sender), replies read back from the parallel bus one byte per word.
//
//   54 -> count; 52, 500 ms -> flags, maximum, minimum; 53 -> level, flags, set point (LE);
//   55 i, 100 ms -> sensor type, raw (LE); 56 word -> 1; 57 warm up, nothing read.
//
// Flags are a signed byte (0xFF is -1, no cooler). Each sensor reading is converted by the type
// its own reply names. The window heater (only when built with heater true) has its own I2C
// exchange on the command port: the query "Vym;" answered by 9 single-word parallel-bus reads
// (bytes 2-4 the three signed heater parameters, byte 8 the power), made once in the
// constructor under the I/O lock; the set frame "Vym<" p1 p2 p3 00 power.
//
// The constructor makes its probe without the I/O lock, as the camera builds its parts before
// any other thread uses them. Every pointer is borrowed from the camera, which owns the control
// and must keep them until it is deleted.
class VEXA_API TemperatureControlVym : public TemperatureControlBase
{
public:
    static constexpr int CommandPort = 0x40;
    static constexpr int HeaterTimeoutMs = 60000;
    static constexpr int HeaterReplyBytes = 9;
    static constexpr int MaxHeaterPower = 255;

    TemperatureControlVym(ICameraIO* io, ICommandSender* sender, IDeviceReader* reader,
                          II2CDevice* i2c, IParDevice* par, bool heater);
    ~TemperatureControlVym() override;

protected:
    void DoUpdate() override;
    int DoSetCooling(int setPoint) override;
    // 3: the Vym cooler takes no power level.
    int DoSetCoolingPower(int level) override;
    int DoCoolerWarmUp() override;
    // A power outside 0..255 answers 1; the current power answers 0 without traffic; any other
    // is stored and sent (the write's result is not examined).
    int DoSetWindowHeaterPower(int power) override;
    int DoGetWindowHeaterPower(int* power) override;

private:
    bool Ask(int command, int waitMs, unsigned char* reply, int n);
    bool AskByte(int command, int byte, int waitMs, unsigned char* reply, int n);
    bool Read(unsigned char* reply, int n);
    void QueryHeater();

    ICommandSender* sender_;
    IDeviceReader* reader_;
    II2CDevice* i2c_;
    IParDevice* par_;
    int heaterParameters_[3] = {0, 0, 0};
    int heaterPower_ = 0;
};

}   // namespace VexaCore
