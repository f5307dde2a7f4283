#pragma once

#include "VexaExport.h"
#include "camera/controls/monitors/IVoltageMonitor.h"

namespace VexaCore {

class ICameraIO;
class ICommandDevice;

// The supply voltage of a Zelk camera: camera command 45 answers two 16-bit words, each after a
// 50 ms pause; the second is the ADC reading of the supply (12 bits over 15.996 V).
//
// The exchange runs as a task under the camera I/O lock, because a Zelk image download reads
// the same parallel bus under that lock only: without it, the monitor's replies could land in
// an image. Lock order: camera lock, I/O lock, command-device lock. Both pointers are borrowed
// from the camera, which owns the monitor.
class VEXA_API VoltageMonitorZelk : public IVoltageMonitor
{
public:
    static constexpr int Command = 0x2D;
    static constexpr int WaitMs = 50;
    static constexpr double FullScaleVolts = 15.996122152205524;

    VoltageMonitorZelk(ICameraIO* io, ICommandDevice* commands);

    bool HasVoltageMonitor() override;
    // On failure volts is 0 and the answer false.
    bool GetVoltage(float* volts) override;

protected:
    // The exchange itself, run under the I/O lock.
    bool DoGetVoltage(float* volts);

private:
    ICameraIO* io_;
    ICommandDevice* commands_;
};

}   // namespace VexaCore
