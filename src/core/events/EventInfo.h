#pragma once

#include "core/diagnostics/ErrorReporter.h"
#include "core/events/EventIDManager.h"
#include "core/events/IEventInfo.h"

namespace VexaCore {

// A subscription that calls a member function of a subscriber. The subscriber is borrowed: it
// must outlive the subscription or remove it by id first. The id is drawn when the
// subscription is built.
template <class T>
class EventInfo : public IEventInfo
{
public:
    using Method = void (T::*)();

    EventInfo(T* subscriber, Method method)
        : subscriber_(subscriber), method_(method), id_(EventIDManager::CreateID())
    {
    }

    // A subscriber that throws must not stop the publisher from calling the next one: the
    // exception ends here, as an error report.
    void Fire() override
    {
        if (subscriber_ == nullptr || method_ == nullptr)
            return;
        try {
            (subscriber_->*method_)();
        } catch (...) {
            ErrorReporter::App.WriteError("EventInfo-Fire");
        }
    }

    // Member-function subscriptions are told apart by id only.
    bool IsTheSameAs(IEventInfo*) const override { return false; }
    int GetID() const override { return id_; }

private:
    T* subscriber_;
    Method method_;
    int id_;
};

} // namespace VexaCore
