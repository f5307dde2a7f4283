#pragma once

#include "core/containers/VexaList.h"

namespace VexaCore {

// The entries of a callback list, in order of addition, owned by the list: it deletes them when
// it is destroyed. Entry needs IsTheSameAs(const Entry*).
template <class Entry>
class OwnedEntryList
{
public:
    OwnedEntryList() = default;
    OwnedEntryList(const OwnedEntryList&) = delete;
    OwnedEntryList& operator=(const OwnedEntryList&) = delete;

    ~OwnedEntryList()
    {
        for (int i = 0; i < entries_.Count(); ++i)
            delete entries_.Get(i);
    }

    // Takes ownership; a null entry is ignored.
    void Add(Entry* entry)
    {
        if (entry != nullptr)
            entries_.Add(entry);
    }

    // Removes and deletes the first entry whose match test accepts probe; probe stays the
    // caller's.
    void Remove(const Entry* probe)
    {
        for (int i = 0; i < entries_.Count(); ++i) {
            Entry* candidate = entries_.Get(i);
            if (candidate->IsTheSameAs(probe)) {
                entries_.RemoveAt(i);
                delete candidate;
                return;
            }
        }
    }

    // Calls Handle(args...) of every entry in order. The count is read on every step, so an
    // entry that adds another does not invalidate the walk.
    template <class... Args>
    void HandleAll(Args&&... args)
    {
        for (int i = 0; i < entries_.Count(); ++i)
            entries_.Get(i)->Handle(args...);
    }

    int Count() const { return entries_.Count(); }

private:
    VexaList<Entry*> entries_;
};

}   // namespace VexaCore
