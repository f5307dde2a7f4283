/*
 * Remembers the last target and counts Set and Fire calls separately under one mutex, so one
 * thread can fire while a test reads from another. With a journal, each call is also entered
 * there.
 */
#include "support/exposure/FakeWindowMessage.h"

#include <cstdint>

#include "support/common/CallJournal.h"

namespace VexaTest {

FakeWindowMessage::FakeWindowMessage(CallJournal* journal, std::string label)
    : journal_(journal), label_(std::move(label))
{}

void FakeWindowMessage::Set(VexaCore::HWND window, int message, int wParam, int lParam)
{
    // Journaling comes before mutex_ is taken, so no call into the journal runs with this lock
    // held. A reader may therefore see the entry before the count rises.
    if (journal_ != nullptr)
        journal_->Record(
            label_, "Set",
            {static_cast<int64_t>(reinterpret_cast<intptr_t>(window)), message, wParam, lParam});
    std::lock_guard<std::mutex> hold(mutex_);
    target_ = {window, message, wParam, lParam};
    sets_++;
}

void FakeWindowMessage::Fire()
{
    if (journal_ != nullptr)
        journal_->Record(label_, "Fire");
    std::lock_guard<std::mutex> hold(mutex_);
    fires_++;
}

FakeWindowMessage::Target FakeWindowMessage::LastSet() const
{
    std::lock_guard<std::mutex> hold(mutex_);
    return target_;
}

int FakeWindowMessage::SetCount() const
{
    std::lock_guard<std::mutex> hold(mutex_);
    return sets_;
}

int FakeWindowMessage::FireCount() const
{
    std::lock_guard<std::mutex> hold(mutex_);
    return fires_;
}

}   // namespace VexaTest
