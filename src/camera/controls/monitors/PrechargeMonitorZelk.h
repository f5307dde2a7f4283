#pragma once

#include "VexaExport.h"
#include "camera/controls/monitors/IPrechargeMonitor.h"

namespace VexaCore {

class ICameraIO;
class ICommandDevice;

// The pre-charge level of a Zelk camera: camera command 0x52 answers one 16-bit word after a
// 900 ms pause.
//
// The exchange runs as a task under the camera I/O lock, because a Zelk image download reads
// the same parallel bus under that lock only: without it, the monitor's reply could land in an
// image. Lock order: camera lock, I/O lock, command-device lock. Both pointers are borrowed from
// the camera, which owns the monitor.
class VEXA_API PrechargeMonitorZelk : public IPrechargeMonitor
{
public:
    static constexpr int Command = 0x52;
    static constexpr int WaitMs = 900;

    PrechargeMonitorZelk(ICameraIO* io, ICommandDevice* commands);

    bool HasPrechargeMonitor() override;
    // On failure value is 0 and the answer false.
    bool GetPrecharge(int* value) override;

protected:
    // The exchange itself, run under the I/O lock.
    bool DoGetPrecharge(int* value);

private:
    ICameraIO* io_;
    ICommandDevice* commands_;
};

}   // namespace VexaCore
