/*
 * Implements camera parts whose operations do nothing but write an entry to the journal they were
 * given, so calls to different parts fall into one sequence. Deletion is written from each
 * destructor's body, which runs before the part's members and base classes are destroyed.
 */
#include "support/camera/RecordingCameraParts.h"

#include "core/events/EventInfo.h"

namespace VexaTest {

JournaledCooler::JournaledCooler(CallJournal* journal, std::string label)
    : journal_(journal), label_(std::move(label))
{}

JournaledCooler::~JournaledCooler()
{
    journal_->Record(label_, "Deleted");
}

// Returns at once whatever wait is; the flag is journaled so that a test can tell the two kinds of
// shutdown apart.
void JournaledCooler::Shutdown(bool wait)
{
    journal_->Record(label_, "Shutdown", {wait});
}

// The spelling is that of the base's virtual method, which this must match to override it.
void JournaledCooler::WaitForShudown()
{
    journal_->Record(label_, "WaitForShudown");
}

void JournaledCooler::Suspend()
{
    journal_->Record(label_, "Suspend");
}

void JournaledCooler::Resume()
{
    journal_->Record(label_, "Resume");
}

void JournaledCooler::StopAndJoin()
{
    journal_->Record(label_, "StopAndJoin");
}

JournaledWheel::JournaledWheel(CallJournal* journal, std::string label)
    : journal_(journal), label_(std::move(label))
{}

JournaledWheel::~JournaledWheel()
{
    journal_->Record(label_, "Deleted");
}

void JournaledWheel::Shutdown(bool wait)
{
    journal_->Record(label_, "Shutdown", {wait});
}

void JournaledWheel::WaitForShutdown()
{
    journal_->Record(label_, "WaitForShutdown");
}

void JournaledWheel::Suspend()
{
    journal_->Record(label_, "Suspend");
}

void JournaledWheel::Resume()
{
    journal_->Record(label_, "Resume");
}

void JournaledWheel::StopAndJoin()
{
    journal_->Record(label_, "StopAndJoin");
}

JournaledADC::JournaledADC(CallJournal* journal) : journal_(journal)
{}

JournaledADC::~JournaledADC()
{
    journal_->Record("ADC", "Deleted");
}

void JournaledADC::Shutdown()
{
    journal_->Record("ADC", "Shutdown");
}

JournaledPreview::JournaledPreview(CallJournal* journal) : journal_(journal)
{}

JournaledPreview::~JournaledPreview()
{
    journal_->Record("Preview", "Deleted");
}

// The base gets the same journal, so its entries and the deletion below share one order.
JournaledExposureThread::JournaledExposureThread(CallJournal* journal)
    : FakeExposureThread(journal), journal_(journal)
{}

JournaledExposureThread::~JournaledExposureThread()
{
    journal_->Record("ExposureThread", "Deleted");
}

PublishingPart::PublishingPart(CallJournal* journal, std::string label)
    : journal_(journal), label_(std::move(label))
{}

PublishingPart::~PublishingPart()
{
    journal_->Record(label_, "Deleted");
}

ObservingPart::ObservingPart(CallJournal* journal, std::string label,
                             VexaCore::IEventHandler* publisher)
    : journal_(journal), label_(std::move(label))
{
    // The handler is empty because only the subscription matters. It ends in the observer base's
    // destructor, after "Deleted" is journaled, so the publisher must outlive that entry too.
    Observe(publisher, new VexaCore::EventInfo<ObservingPart>(this, &ObservingPart::OnChanged));
}

ObservingPart::~ObservingPart()
{
    journal_->Record(label_, "Deleted");
}

}   // namespace VexaTest
