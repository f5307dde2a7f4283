/*
 * Keeps a locked cache of sensor readings and cooler state between callers and the camera. Family
 * steps run under the I/O lock and write the cache through the Store methods, while getters copy
 * from it under the cache lock alone. A family constructor calls InitialiseCooling, which fills
 * the cache once and, if the camera cools, starts the worker that repeats the refresh. The cooling
 * setters run one device step and then the same refresh, so their effect shows without waiting for
 * the worker's next pass.
 */
#include "camera/controls/cooling/TemperatureControlBase.h"

#include <cstdio>
#include <string>

#include "camera/controls/ControlResult.h"
#include "camera/controls/OutValue.h"
#include "camera/controls/cooling/TemperatureConverter.h"
#include "core/deferred/ICameraIO.h"
#include "core/deferred/Task.h"
#include "core/deferred/Task1.h"
#include "core/diagnostics/DebugHelper.h"
#include "core/threading/ScopedLock.h"

namespace VexaCore {

namespace {

constexpr int RegulatesFlag = 0x10;
constexpr int PowerFlag = 0x08;
constexpr int SwitchFlag = 0x04;
constexpr int NoCooler = -1;
constexpr int PowerWord = 0xFF00;

// "TempControlThread <n>": n counts every control made in the process, the first one's 1.
std::string NextThreadLabel()
{
    // The atomic increment gives controls built at the same time on different threads different
    // numbers.
    static std::atomic<int> made{0};
    char label[64];
    std::snprintf(label, sizeof label, "TempControlThread %d", ++made);
    return label;
}

}   // namespace

// Neither the device nor the thread is touched yet: the steps are pure virtual until a family's
// constructor runs, so that constructor must call InitialiseCooling.
TemperatureControlBase::TemperatureControlBase(ICameraIO* io)
    : io_(io),
      refresh_(std::make_unique<Action<TemperatureControlBase>>(this,
                                                                &TemperatureControlBase::DoUpdate)),
      worker_(NextThreadLabel().c_str(), ShutdownRounds)
{}

TemperatureControlBase::~TemperatureControlBase()
{
    // The bounded wait the control has always made; the join after it is what makes freeing
    // safe (a family destructor has joined already, so both return at once).
    worker_.Shutdown(false);
    worker_.WaitForShutdown();
    StopAndJoin();
}

// --- Getters: the cache lock alone ---

int TemperatureControlBase::SensorInfo(int sensor, int* temperature)
{
    ScopedLock<VexaLock> hold(cacheLock_);
    const int count = static_cast<int>(sensors_.size());
    if (sensor == 0) {
        SetOut(temperature, count);
        return ControlResult::Success;
    }
    if (sensor < 1 || sensor > count)
        return ControlResult::BadArgument;
    // With three sensors, sensor 3 reads entry 2 and sensor 4 was refused above. The value is
    // written even while the status is still 7, when it is only the placeholder.
    SetOut(temperature, static_cast<int>(sensors_[static_cast<size_t>(sensor - 1)]));
    return sensorStatus_;
}

int TemperatureControlBase::CoolingInfo(int* flags, int* level, int* minLevel, int* maxLevel,
                                        int* setPoint)
{
    ScopedLock<VexaLock> hold(cacheLock_);
    SetOut(flags, flags_);
    SetOut(level, level_);
    SetOut(minLevel, minLevel_);
    SetOut(maxLevel, maxLevel_);
    SetOut(setPoint, setPoint_);
    // The outputs are filled whatever the status, so a caller must check the result before relying
    // on them.
    return coolingStatus_;
}

bool TemperatureControlBase::HasWindowHeater()
{
    return windowHeater_.load();
}

// --- Setters: one step under the I/O lock, then one refresh ---

int TemperatureControlBase::SetCooling(int setPoint)
{
    if (!HasCooling()) {
        DebugHelper::App()->WriteLine("** Set Cooling - Does not have Cooling");
        return ControlResult::BadArgument;
    }
    const int result =
        ICameraIO::PerformTask(io_,
                               new Task1<TemperatureControlBase, int, int>(
                                   this, &TemperatureControlBase::DoSetCooling, setPoint),
                               true);
    // The refresh runs even if the step failed, so the cache follows what the camera reports
    // rather than what was asked for; the step's own result is saved first and returned.
    Refresh();
    return result;
}

int TemperatureControlBase::SetCoolingPower(int level)
{
    if (!HasCooling())
        return ControlResult::BadArgument;
    {
        // The lock covers only the comparison. Holding it into PerformTask would take the cache
        // lock before the I/O lock, the reverse of a family step that stores into the cache, and
        // could deadlock.
        ScopedLock<VexaLock> hold(cacheLock_);
        if (level < minLevel_ || level > maxLevel_)
            return ControlResult::BadArgument;
    }
    const int result =
        ICameraIO::PerformTask(io_,
                               new Task1<TemperatureControlBase, int, int>(
                                   this, &TemperatureControlBase::DoSetCoolingPower, level),
                               true);
    Refresh();
    return result;
}

int TemperatureControlBase::CoolerWarmUp()
{
    if (!HasCooling())
        return ControlResult::BadArgument;
    const int result = ICameraIO::PerformTask(
        io_, new Task<TemperatureControlBase, int>(this, &TemperatureControlBase::DoCoolerWarmUp),
        true);
    Refresh();
    return result;
}

int TemperatureControlBase::SetWindowHeaterPower(int power)
{
    if (!HasWindowHeater())
        return ControlResult::BadArgument;
    // No refresh follows because the cache holds no heater power; GetWindowHeaterPower asks the
    // device each time.
    return ICameraIO::PerformTask(io_,
                                  new Task1<TemperatureControlBase, int, int>(
                                      this, &TemperatureControlBase::DoSetWindowHeaterPower, power),
                                  true);
}

int TemperatureControlBase::GetWindowHeaterPower(int* power)
{
    if (!HasWindowHeater())
        return ControlResult::BadArgument;
    return ICameraIO::PerformTask(io_,
                                  new Task1<TemperatureControlBase, int, int*>(
                                      this, &TemperatureControlBase::DoGetWindowHeaterPower, power),
                                  true);
}

// Reached only when a family reports a heater through SetWindowHeater without overriding this
// step.
int TemperatureControlBase::DoSetWindowHeaterPower(int)
{
    return ControlResult::NoFunction;
}

int TemperatureControlBase::DoGetWindowHeaterPower(int*)
{
    return ControlResult::NoFunction;
}

void TemperatureControlBase::Refresh()
{
    // One Action object, owned by refresh_, serves each refresh, hence false here where the
    // setters pass true with a newly allocated task.
    ICameraIO::PerformAction(io_, refresh_.get(), false);
}

// --- Owner operations ---

void TemperatureControlBase::Shutdown(bool wait)
{
    // This call only requests the stop; waiting is left to WaitForShudown, so an owner can signal
    // several controls first and wait for them afterwards.
    worker_.Shutdown(false);
    if (wait)
        WaitForShudown();
}

void TemperatureControlBase::WaitForShudown()
{
    worker_.WaitForShutdown();
}

void TemperatureControlBase::Suspend()
{
    // ThreadPass is what consults the mode, so a pass already under way finishes. Setters still
    // reach the device while suspended, and getters keep answering from the cache.
    mode_.Suspend();
}

void TemperatureControlBase::Resume()
{
    mode_.Resume();
}

void TemperatureControlBase::StopAndJoin()
{
    worker_.Join();
}

// --- The worker ---

void TemperatureControlBase::ThreadMain()
{
    // The start delay is cut into short waits with a check before each, so a control stopped early
    // leaves without making a pass.
    for (int wait = 0; wait < StartWaits; ++wait) {
        if (!worker_.ShouldRun())
            return;
        worker_.PauseWhileRunning(StartWaitMs);
    }
    while (worker_.ShouldRun()) {
        ThreadPass();
        worker_.PauseWhileRunning(PassWaitMs);
    }
}

void TemperatureControlBase::ThreadPass()
{
    if (mode_.Advance() == UpdateState::Running)
        Refresh();
}

// --- Steps for the families ---

void TemperatureControlBase::InitialiseCooling(int count, int sensorType, int flags, int minLevel,
                                               int maxLevel)
{
    // Any sensor counts as cooling, even with flags -1. Without sensors the 0x04 bit decides, and
    // -1 must be excluded first because all its bits are set: count 0 with flags 0x04 cools, count
    // 0 with -1 does not.
    const IVexaDebug* log = DebugHelper::App();
    log->WriteLine("** Cooling Initialise %d %d", count, flags);
    // Flags -1 is no cooler at all (or no answer), whatever its bits say.
    const bool cools = count > 0 || (flags != NoCooler && (flags & SwitchFlag) != 0);
    {
        // The sensor list must have its size before the first refresh, since StoreSensorReading
        // drops an index outside it.
        ScopedLock<VexaLock> hold(cacheLock_);
        minLevel_ = minLevel;
        maxLevel_ = maxLevel;
        flags_ = flags;
        sensorType_ = sensorType;
        // Placeholders until the first reading: 0 degrees in the sensor's own counts.
        sensors_.assign(count > 0 ? static_cast<size_t>(count) : 0,
                        TemperatureConverter::CelsiusToSensorFloat(sensorType, 0));
    }
    hasCooling_.store(cools);
    if (!cools) {
        log->WriteLine("\tDoesn't Have Temp Control");
        return;
    }
    log->WriteLine("\tHas Temp Control");
    // This runs on the constructing thread, and a virtual call made during construction reaches
    // the step of the class whose constructor is running, not an override in a class derived from
    // it.
    Refresh();
    // The mode is started before the thread so that the worker's first pass does not find it
    // unstarted.
    mode_.Start();
    worker_.Start([this] { ThreadMain(); });
}

void TemperatureControlBase::StoreSensorReading(int index, float raw)
{
    // Held across the nested call, which locks again, so the type cannot change between reading it
    // and storing; this depends on the lock being recursive.
    ScopedLock<VexaLock> hold(cacheLock_);
    StoreSensorReading(index, raw, sensorType_);
}

void TemperatureControlBase::StoreSensorReading(int index, float raw, int sensorType)
{
    ScopedLock<VexaLock> hold(cacheLock_);
    if (index < 0 || index >= static_cast<int>(sensors_.size()))
        return;
    // The fraction is kept here and cut off only when SensorInfo converts to int.
    sensors_[static_cast<size_t>(index)] =
        TemperatureConverter::SensorToCelsiusFloat(sensorType, raw);
    sensorStatus_ = ControlResult::Success;
}

void TemperatureControlBase::StoreCoolingState(int flags, int level, int setPoint)
{
    // One hold for all the values keeps CoolingInfo from mixing two refreshes.
    ScopedLock<VexaLock> hold(cacheLock_);
    flags_ = flags;
    level_ = level;
    setPoint_ = setPoint;
    coolingStatus_ = ControlResult::Success;
}

void TemperatureControlBase::SetCoolingStatus(int status)
{
    ScopedLock<VexaLock> hold(cacheLock_);
    // The cached values stay as they were, so CoolingInfo returns the last known state beside the
    // new status.
    coolingStatus_ = status;
}

void TemperatureControlBase::SetHasCooling(bool hasCooling)
{
    hasCooling_.store(hasCooling);
}

void TemperatureControlBase::SetWindowHeater(bool hasHeater)
{
    windowHeater_.store(hasHeater);
}

float TemperatureControlBase::SensorToCelsius(float raw) const
{
    return TemperatureConverter::SensorToCelsiusFloat(SensorType(), raw);
}

float TemperatureControlBase::CelsiusToSensor(int hundredths) const
{
    return TemperatureConverter::CelsiusToSensorFloat(SensorType(), hundredths);
}

int TemperatureControlBase::SetPointFromSensor(int raw) const
{
    // The cast drops the fraction toward zero: a converted -1250.6 becomes -1250, not -1251.
    return static_cast<int>(SensorToCelsius(static_cast<float>(raw)));
}

bool TemperatureControlBase::SetPointCount(int setPoint, int* count) const
{
    const int type = SensorType();
    const int value = TemperatureConverter::CelsiusToSensor(type, setPoint);
    const int fullScale = TemperatureConverter::FullScale(type);
    // A full scale of 0 or less turns the range check off. On false, count is left unwritten.
    if (fullScale > 0 && (value < 0 || value > fullScale))
        return false;
    SetOut(count, value);
    return true;
}

TemperatureControlBase::CoolingWord TemperatureControlBase::SetPointWord(int setPoint) const
{
    int flags = 0;
    int minLevel = 0;
    {
        // Both values are copied in one hold so that they belong to the same state.
        ScopedLock<VexaLock> hold(cacheLock_);
        flags = flags_;
        minLevel = minLevel_;
    }
    CoolingWord word;
    // Must come before the bit tests, because -1 has every bit set and would match 0x10.
    if (flags == NoCooler)
        return word;
    // The order sets the priority: flags 0x1C match here and never reach the power or switch
    // branch. If the count is unreachable, word stays 0.
    if ((flags & RegulatesFlag) != 0) {
        word.flag = RegulatesFlag;
        word.kind =
            SetPointCount(setPoint, &word.word) ? CoolingWord::Send : CoolingWord::Unreachable;
    } else if ((flags & PowerFlag) != 0) {
        word.flag = PowerFlag;
        word.kind = CoolingWord::Send;
        // Here the set point is a power level, of which the low byte is kept: 128 gives 0xFF80.
        word.word = (setPoint & 0xFF) | PowerWord;
    } else if ((flags & SwitchFlag) != 0) {
        word.flag = SwitchFlag;
        word.kind = CoolingWord::Send;
        // Any nonzero set point means on. With a minimum level of 0, on gives 0xFF01 and off gives
        // 0xFF00.
        word.word = setPoint != 0 ? PowerWord | (minLevel + 1) : PowerWord;
    } else {
        word.kind = CoolingWord::NoMode;
    }
    return word;
}

// Each of these accessors locks for its own read only, so values that must agree need one shared
// hold, as in SetPointWord.
int TemperatureControlBase::CoolerFlags() const
{
    ScopedLock<VexaLock> hold(cacheLock_);
    return flags_;
}

int TemperatureControlBase::SensorCount() const
{
    ScopedLock<VexaLock> hold(cacheLock_);
    return static_cast<int>(sensors_.size());
}

int TemperatureControlBase::SensorType() const
{
    ScopedLock<VexaLock> hold(cacheLock_);
    return sensorType_;
}

}   // namespace VexaCore
