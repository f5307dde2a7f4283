#pragma once

#include <cstddef>
#include <memory>
#include <utility>
#include <vector>

namespace VexaCore {

// The entries of a callback list, in order of addition, owned by the list: an entry is deleted
// when it is removed or when the list is destroyed. For lists whose fixed signature hands over
// raw pointers (Add(new Entry(...))): the list takes them into std::unique_ptr at once. Entry
// needs IsTheSameAs(const Entry*) and Handle(...). Nothing here locks: the owner drives a list
// from one thread at a time.
template <class Entry>
class OwnedEntryList
{
public:
    OwnedEntryList() = default;
    OwnedEntryList(const OwnedEntryList&) = delete;
    OwnedEntryList& operator=(const OwnedEntryList&) = delete;

    // Takes ownership; a null entry is ignored.
    void Add(Entry* entry)
    {
        if (entry != nullptr)
            entries_.emplace_back(entry);
    }

    // Removes and deletes the first entry whose match test accepts probe; probe stays the
    // caller's.
    void Remove(const Entry* probe)
    {
        for (auto it = entries_.begin(); it != entries_.end(); ++it) {
            if ((*it)->IsTheSameAs(probe)) {
                std::unique_ptr<Entry> doomed = std::move(*it);
                entries_.erase(it);
                return;   // deleted here, after the list no longer holds it
            }
        }
    }

    // Calls Handle(args...) of every entry in order. The walk goes by index and reads the count
    // on every step, so an entry that adds another does not invalidate it.
    template <class... Args>
    void HandleAll(Args&&... args)
    {
        for (std::size_t i = 0; i < entries_.size(); ++i)
            entries_[i]->Handle(args...);
    }

    int Count() const { return static_cast<int>(entries_.size()); }

private:
    std::vector<std::unique_ptr<Entry>> entries_;
};

}   // namespace VexaCore
