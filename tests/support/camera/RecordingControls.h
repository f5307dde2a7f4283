#pragma once

#include <atomic>
#include <functional>

#include "camera/controls/cooling/TemperatureControlBase.h"
#include "camera/controls/filterwheel/FilterWheelBase.h"
#include "support/common/CallJournal.h"
#include "support/common/FakeCameraIO.h"

namespace VexaTest {

// A cooling family that journals each step ("Cooler": "DoUpdate" with {worker running},
// "DoSetCooling" {set point}, "DoSetCoolingPower" {level}, "DoCoolerWarmUp",
// "DoSetWindowHeaterPower" {power}, "DoGetWindowHeaterPower") and answers the results a test
// sets; the journal (bound to the io) tells whether each ran under the I/O lock. The
// constructor initialises with the probe it is given, as a family does after asking its
// camera. The protected steps and helpers are opened for tests. Borrows io and journal.
class RecordingCooler : public VexaCore::TemperatureControlBase
{
public:
    struct Probe
    {
        int count = 1;
        int type = 1;
        int flags = 0x10;
        int minLevel = 0;
        int maxLevel = 10;
        bool heater = false;
    };

    RecordingCooler(FakeCameraIO* io, CallJournal* journal, const Probe& probe);
    ~RecordingCooler() override;

    std::atomic<int> setResult{0};
    std::atomic<int> heaterResult{0};
    // Runs inside DoUpdate, under the I/O lock (set it before the worker may run).
    std::function<void()> onUpdate;

    using TemperatureControlBase::CelsiusToSensor;
    using TemperatureControlBase::CoolingWord;
    using TemperatureControlBase::InitialiseCooling;
    using TemperatureControlBase::SetCoolingStatus;
    using TemperatureControlBase::SetPointFromSensor;
    using TemperatureControlBase::SetPointWord;
    using TemperatureControlBase::StoreCoolingState;
    using TemperatureControlBase::StoreSensorReading;
    using TemperatureControlBase::ThreadPass;
    using TemperatureControlBase::WorkerRunning;

protected:
    void DoUpdate() override;
    int DoSetCooling(int setPoint) override;
    int DoSetCoolingPower(int level) override;
    int DoCoolerWarmUp() override;
    int DoSetWindowHeaterPower(int power) override;
    int DoGetWindowHeaterPower(int* power) override;

private:
    CallJournal* journal_;
};

// A threaded wheel that journals each step ("Wheel": "DoUpdateFilterWheelInfo",
// "DoFilterWheelMove" {position}) and stores the status a test sets on each refresh. The
// constructor starts polling with that status, as a family does after its first read.
class RecordingWheel : public VexaCore::FilterWheelBase
{
public:
    struct Status
    {
        int positions = 5;
        int moving = 0;
        int current = 0;
        int target = 0;
    };

    RecordingWheel(FakeCameraIO* io, CallJournal* journal, const Status& status);
    ~RecordingWheel() override;

    // What the next refreshes store (set it while no refresh runs).
    Status status;
    std::atomic<bool> moveResult{true};

    using FilterWheelBase::StoreWheelInfo;
    using FilterWheelBase::ThreadPass;
    using FilterWheelBase::WorkerRunning;

protected:
    void DoUpdateFilterWheelInfo() override;
    bool DoFilterWheelMove(int position) override;

private:
    CallJournal* journal_;
};

}   // namespace VexaTest
