#include "support/common/EventRecorder.h"

#include <chrono>
#include <exception>

#include "core/events/EventInfo.h"
#include "core/events/IEventHandler.h"

namespace VexaTest {

EventRecorder::EventRecorder(VexaCore::IEventHandler* publisher, std::function<void()> onFire)
    : publisher_(publisher), onFire_(std::move(onFire))
{
    if (publisher_ != nullptr)
        id_ = publisher_->Add(new VexaCore::EventInfo<EventRecorder>(this, &EventRecorder::OnFire));
}

EventRecorder::~EventRecorder()
{
    if (publisher_ != nullptr)
        publisher_->Remove(id_);
    std::unique_lock<std::mutex> hold(mutex_);
    fired_.wait(hold, [this] { return running_ == 0; });
}

void EventRecorder::OnFire()
{
    {
        std::lock_guard<std::mutex> hold(mutex_);
        running_++;
    }
    // The action runs first, so that a waiter that sees the count also sees what it did.
    std::exception_ptr failure;
    try {
        if (onFire_)
            onFire_();
    } catch (...) {
        failure = std::current_exception();
    }
    {
        std::lock_guard<std::mutex> hold(mutex_);
        threads_.push_back(std::this_thread::get_id());
        running_--;
        // Notified under the lock: the destructor may end the object as soon as it sees 0.
        fired_.notify_all();
    }
    if (failure)
        std::rethrow_exception(failure);
}

int EventRecorder::Count() const
{
    std::lock_guard<std::mutex> hold(mutex_);
    return static_cast<int>(threads_.size());
}

std::vector<std::thread::id> EventRecorder::Threads() const
{
    std::lock_guard<std::mutex> hold(mutex_);
    return threads_;
}

bool EventRecorder::WaitForCount(int n, int timeoutMs) const
{
    std::unique_lock<std::mutex> hold(mutex_);
    return fired_.wait_for(hold, std::chrono::milliseconds(timeoutMs),
                           [&] { return static_cast<int>(threads_.size()) >= n; });
}

}   // namespace VexaTest
