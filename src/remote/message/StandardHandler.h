#pragma once

#include "core/containers/OwnedEntryList.h"
#include "remote/message/IStandardHandler.h"

namespace VexaCore {

// The ordered callback list for values of type T; it owns its entries and deletes them when it
// is destroyed. Handle passes a value to every entry in the order of addition, on the calling
// thread. Nothing here locks: the owner drives a list from one thread at a time.
template <class T>
class StandardHandler : public IStandardHandler<T>
{
public:
    void Add(IStandardHandlerInfo<T>* entry) override { entries_.Add(entry); }
    void Remove(const IStandardHandlerInfo<T>* entry) override { entries_.Remove(entry); }

    void Handle(T value) { entries_.HandleAll(value); }
    int Count() const { return entries_.Count(); }

private:
    OwnedEntryList<IStandardHandlerInfo<T>> entries_;
};

}   // namespace VexaCore
