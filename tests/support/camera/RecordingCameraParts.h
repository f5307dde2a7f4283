#pragma once

#include <string>

#include "camera/controls/blacklevel/ADCControlEmpty.h"
#include "camera/controls/cooling/TemperatureControlEmpty.h"
#include "camera/controls/filterwheel/FilterWheelEmpty.h"
#include "camera/controls/preview/PreviewControlEmpty.h"
#include "core/events/EventHandler.h"
#include "core/events/IDisposable.h"
#include "core/events/ObserverClass.h"
#include "support/common/CallJournal.h"
#include "support/exposure/FakeExposureThread.h"

namespace VexaTest {

// Parts for tests of a camera's ownership and shut-down: each journals (under its label) its
// deletion as "Deleted" and the owner operations a camera calls on it, so that one journal
// shows the order of everything the camera did. They borrow the journal, which must outlive
// them. None has a thread, except the exposure thread (a FakeExposureThread).

// Any null object, made an owned part that journals its deletion.
template <class Base>
class DeletionRecorder : public Base
{
public:
    DeletionRecorder(CallJournal* journal, std::string label)
        : journal_(journal), label_(std::move(label))
    {}
    ~DeletionRecorder() override { journal_->Record(label_, "Deleted"); }

private:
    CallJournal* journal_;
    std::string label_;
};

// A cooler without a thread: "Shutdown" {wait}, "WaitForShudown", "Suspend", "Resume",
// "StopAndJoin" (public and non-virtual, as the threaded coolers have it), "Deleted".
class JournaledCooler : public VexaCore::TemperatureControlEmpty
{
public:
    JournaledCooler(CallJournal* journal, std::string label = "Cooler");
    ~JournaledCooler() override;
    void Shutdown(bool wait) override;
    void WaitForShudown() override;
    void Suspend() override;
    void Resume() override;
    void StopAndJoin();

private:
    CallJournal* journal_;
    std::string label_;
};

// A wheel without a thread, journaled as the cooler ("WaitForShutdown").
class JournaledWheel : public VexaCore::FilterWheelEmpty
{
public:
    JournaledWheel(CallJournal* journal, std::string label = "Wheel");
    ~JournaledWheel() override;
    void Shutdown(bool wait) override;
    void WaitForShutdown() override;
    void Suspend() override;
    void Resume() override;
    void StopAndJoin();

private:
    CallJournal* journal_;
    std::string label_;
};

// "Shutdown", "Deleted".
class JournaledADC : public VexaCore::ADCControlEmpty
{
public:
    explicit JournaledADC(CallJournal* journal);
    ~JournaledADC() override;
    void Shutdown() override;

private:
    CallJournal* journal_;
};

// A preview control that is always on (so that the exposure settings show whether they were
// given it); journals its deletion.
class JournaledPreview : public VexaCore::PreviewControlEmpty
{
public:
    explicit JournaledPreview(CallJournal* journal);
    ~JournaledPreview() override;
    bool GetIsPreview() const override { return true; }

private:
    CallJournal* journal_;
};

// The fake exposure thread (journaled as "ExposureThread"), journaling its deletion too.
class JournaledExposureThread : public FakeExposureThread
{
public:
    explicit JournaledExposureThread(CallJournal* journal);
    ~JournaledExposureThread() override;

private:
    CallJournal* journal_;
};

// A part with an event that later parts observe.
class PublishingPart : public VexaCore::IDisposable
{
public:
    PublishingPart(CallJournal* journal, std::string label);
    ~PublishingPart() override;
    VexaCore::IEventHandler* Changed() { return &changed_; }

private:
    CallJournal* journal_;
    std::string label_;
    VexaCore::EventHandler changed_;
};

// A part that observes an earlier part's event; the observer base ends the subscription when
// the part goes, which needs the publisher still alive.
class ObservingPart : public VexaCore::IDisposable, public VexaCore::ObserverClass
{
public:
    ObservingPart(CallJournal* journal, std::string label, VexaCore::IEventHandler* publisher);
    ~ObservingPart() override;

private:
    void OnChanged() {}

    CallJournal* journal_;
    std::string label_;
};

}   // namespace VexaTest
