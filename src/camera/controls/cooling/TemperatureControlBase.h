#pragma once

#include <atomic>
#include <memory>
#include <vector>

#include "VexaExport.h"
#include "camera/controls/UpdateState.h"
#include "camera/controls/cooling/IManageableTemperatureControl.h"
#include "core/deferred/Action.h"
#include "core/threading/VexaLock.h"
#include "core/threading/VexaWorker.h"

namespace VexaCore {

class ICameraIO;

// The threaded cooling control shared by every cooled camera family: a cache of the cooler's
// state and of its temperature sensors, refreshed by a worker thread about once a second
// through the camera I/O lock, and public operations served from the cache or by one device
// step run under that lock. The families (Vym, Zelk, SciCam, FX3, remote) supply the steps.
//
// Cooler flags (the capability word): 0x10 regulates to a set point, 0x08 takes a power level,
// 0x04 only switches on and off; -1 means no cooler. Temperatures are hundredths of a degree.
//
// Lifecycle. The family constructor asks the camera what it has and calls InitialiseCooling,
// which runs the first refresh under the I/O lock and, when the camera cools, starts the worker
// ("TempControlThread <n>", n from a process-wide counter, the first object's 1). The worker
// waits 10 x 100 ms, then makes one pass (ThreadPass) every 1000 ms; its waits end early only
// when the control is stopping. Suspend and Resume park it and bring it back (mode 3 makes no
// device call). Shutdown(wait) clears the run flag and signals, so the thread notices at once;
// with wait it then polls for the thread's end 50 x 100 ms (WaitForShudown).
//
// Lifetime. The worker calls the family's virtual steps and uses its members, so every family
// destructor (and a test subclass that overrides a step) calls StopAndJoin first, which waits
// for the thread beyond any bound; the camera calls it on each of its threaded parts before it
// deletes any of them. The base destructor makes the bounded wait and joins again as a net.
//
// Locks, outermost first: the camera I/O lock (borrowed, never held by a getter), then the
// cache lock (recursive, guards every cached value). The getters take the cache lock alone, so
// they never wait for device traffic; the range check of SetCoolingPower drops it before the
// task runs. The io is borrowed and must outlive the control.
class VEXA_API TemperatureControlBase : public IManageableTemperatureControl
{
public:
    static constexpr int ShutdownRounds = 50;
    static constexpr int StartWaits = 10;
    static constexpr int StartWaitMs = 100;
    static constexpr int PassWaitMs = 1000;
    static constexpr int InitialStatus = 7;

    ~TemperatureControlBase() override;
    TemperatureControlBase(const TemperatureControlBase&) = delete;
    TemperatureControlBase& operator=(const TemperatureControlBase&) = delete;

    // Sensor 0 writes the number of sensors and answers 0; sensor k of 1..count writes entry
    // k - 1 truncated toward zero and answers the sensor status (7 until a reading came); any
    // other k answers 1 and writes nothing.
    int SensorInfo(int sensor, int* temperature) override;
    // The cached values and the cooling status (7 until a state came, 3 after some failures).
    int CoolingInfo(int* flags, int* level, int* minLevel, int* maxLevel, int* setPoint) override;
    // Without cooling 1. Otherwise the family step as a task under the I/O lock, then one
    // refresh under it (also after a refused step), and the step's result.
    int SetCooling(int setPoint) override;
    // As SetCooling; a level outside minimum..maximum answers 1 without taking the I/O lock.
    int SetCoolingPower(int level) override;
    int CoolerWarmUp() override;
    bool HasWindowHeater() override;
    // Without a heater 1; otherwise the family step as a task under the I/O lock; no refresh.
    int SetWindowHeaterPower(int power) override;
    int GetWindowHeaterPower(int* power) override;

    void Shutdown(bool wait) override;
    void WaitForShudown() override;
    void Suspend() override;
    void Resume() override;

    // Stops the worker and waits for it beyond any bound (reporting about once a second);
    // idempotent. The families' destructors call it first.
    void StopAndJoin();

protected:
    // What DoSetCooling sends for a set point, by the cooler flags (the first match wins).
    struct CoolingWord
    {
        enum Kind
        {
            NoCooler,   // flags -1: nothing is sent, the step answers 0
            Send,   // send word
            NoMode,   // none of 0x10, 0x08, 0x04
            Unreachable,   // a set point whose count the sensor cannot carry: answer 1
        };
        Kind kind = NoCooler;
        int word = 0;
        int flag = 0;   // the bit that matched (0x10, 0x08 or 0x04)
    };

    explicit TemperatureControlBase(ICameraIO* io);

    // The family steps, each run under the camera I/O lock.
    virtual void DoUpdate() = 0;
    virtual int DoSetCooling(int setPoint) = 0;
    virtual int DoSetCoolingPower(int level) = 0;
    virtual int DoCoolerWarmUp() = 0;
    // 5 (no such function) unless the family has a heater.
    virtual int DoSetWindowHeaterPower(int power);
    virtual int DoGetWindowHeaterPower(int* power);

    // Called once by the family constructor with what the camera reported.
    void InitialiseCooling(int count, int sensorType, int flags, int minLevel, int maxLevel);
    // Stores raw, converted by the stored sensor type (or by sensorType), at index; sets the
    // sensor status to 0. An index outside the sensor list changes nothing.
    void StoreSensorReading(int index, float raw);
    void StoreSensorReading(int index, float raw, int sensorType);
    // Stores the three values and sets the cooling status to 0.
    void StoreCoolingState(int flags, int level, int setPoint);
    void SetCoolingStatus(int status);
    void SetHasCooling(bool hasCooling);
    void SetWindowHeater(bool hasHeater);

    // The conversions by the stored sensor type, in float (see TemperatureConverter).
    float SensorToCelsius(float raw) const;
    float CelsiusToSensor(int hundredths) const;
    // A set point read from the camera as raw counts, in hundredths (the float form, then
    // truncated toward zero).
    int SetPointFromSensor(int raw) const;
    // The count for a set point by the stored sensor type; false when it falls outside
    // 0..full scale, which the wire cannot carry (a negative count would read as a power word).
    bool SetPointCount(int setPoint, int* count) const;
    // The set-point word of the FX2 families' command 56.
    CoolingWord SetPointWord(int setPoint) const;

    int CoolerFlags() const;
    int SensorCount() const;
    int SensorType() const;
    bool HasCooling() const { return hasCooling_.load(); }
    bool WorkerRunning() const { return !worker_.HasStopped(); }
    ICameraIO* IO() const { return io_; }

    // One pass of the worker's loop: mode 1 refreshes under the I/O lock, 2 becomes 3, 4
    // becomes 1, anything else does nothing. The worker calls it; tests call it directly.
    void ThreadPass();

private:
    void ThreadMain();
    void Refresh();

    ICameraIO* io_;
    std::unique_ptr<Action<TemperatureControlBase>> refresh_;
    mutable VexaLock cacheLock_;
    std::atomic<bool> hasCooling_{false};
    std::atomic<bool> windowHeater_{false};
    UpdateState mode_;
    std::vector<float> sensors_;
    int flags_ = -1;
    int level_ = 0;
    int minLevel_ = 0;
    int maxLevel_ = 0;
    int setPoint_ = 0;
    int sensorType_ = 0;
    int sensorStatus_ = InitialStatus;
    int coolingStatus_ = InitialStatus;
    // Last: it goes first, so its thread never outlives what it uses.
    VexaWorker worker_;
};

}   // namespace VexaCore
