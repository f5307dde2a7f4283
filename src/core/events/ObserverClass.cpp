/*
 * Pairs each subscription with its publisher and id, so that ending them needs only the records.
 */
#include "core/events/ObserverClass.h"

namespace VexaCore {

ObserverClass::~ObserverClass()
{
    EndObserving();
}

void ObserverClass::EndObserving()
{
    for (int i = 0; i < observed_.Count(); ++i) {
        ObservedEventInfo* record = observed_.At(i);
        record->handler->Remove(record->id);
        delete record;
    }
    // Emptying the list makes a repeated call, such as the destructor's after a subclass's own, do
    // nothing.
    observed_.Clear();
}

int ObserverClass::Observe(IEventHandler* handler, IEventInfo* info)
{
    if (info == nullptr)
        return 0;
    if (handler == nullptr) {
        delete info;
        return 0;
    }
    int id = handler->Add(info);
    observed_.Add(new ObservedEventInfo{handler, info, id});
    return id;
}

} // namespace VexaCore
