/*
 * Puts journaling hooks under the cooler and wheel base classes, so a test sees which hardware
 * operations the base logic asks for and chooses whether they succeed. The results are loaded at
 * each call, so a change applies from the next one.
 */
#include "support/camera/RecordingControls.h"

namespace VexaTest {

RecordingCooler::RecordingCooler(FakeCameraIO* io, CallJournal* journal, const Probe& probe)
    : TemperatureControlBase(io), journal_(journal)
{
    SetWindowHeater(probe.heater);
    InitialiseCooling(probe.count, probe.type, probe.flags, probe.minLevel, probe.maxLevel);
}

RecordingCooler::~RecordingCooler()
{
    // Must happen here: the worker calls this class's overrides, which are gone once the base
    // destructor runs.
    StopAndJoin();
}

void RecordingCooler::DoUpdate()
{
    journal_->Record("Cooler", "DoUpdate", {WorkerRunning() ? 1 : 0});
    // Runs on whichever thread called the update, after the entry is written.
    if (onUpdate)
        onUpdate();
}

int RecordingCooler::DoSetCooling(int setPoint)
{
    journal_->Record("Cooler", "DoSetCooling", {setPoint});
    return setResult.load();
}

int RecordingCooler::DoSetCoolingPower(int level)
{
    journal_->Record("Cooler", "DoSetCoolingPower", {level});
    return setResult.load();
}

int RecordingCooler::DoCoolerWarmUp()
{
    journal_->Record("Cooler", "DoCoolerWarmUp");
    return setResult.load();
}

int RecordingCooler::DoSetWindowHeaterPower(int power)
{
    journal_->Record("Cooler", "DoSetWindowHeaterPower", {power});
    return heaterResult.load();
}

int RecordingCooler::DoGetWindowHeaterPower(int* power)
{
    journal_->Record("Cooler", "DoGetWindowHeaterPower");
    // Filled in even when heaterResult reports a failure.
    if (power != nullptr)
        *power = 42;
    return heaterResult.load();
}

RecordingWheel::RecordingWheel(FakeCameraIO* io, CallJournal* journal, const Status& status)
    : FilterWheelBase(io), status(status), journal_(journal)
{
    StartPolling(status.positions, status.moving, status.current, status.target);
}

RecordingWheel::~RecordingWheel()
{
    StopAndJoin();
}

void RecordingWheel::DoUpdateFilterWheelInfo()
{
    journal_->Record("Wheel", "DoUpdateFilterWheelInfo");
    // Reads the member afresh, so a changed status shows at the next update.
    StoreWheelInfo(status.positions, status.moving, status.current, status.target);
}

bool RecordingWheel::DoFilterWheelMove(int position)
{
    journal_->Record("Wheel", "DoFilterWheelMove", {position});
    // A move leaves status alone, so the reported position stays put until status itself is
    // changed.
    return moveResult.load();
}

}   // namespace VexaTest
