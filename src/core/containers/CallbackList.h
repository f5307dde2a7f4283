#pragma once

#include <algorithm>
#include <condition_variable>
#include <cstdint>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

namespace VexaCore {

// The entries of a callback list (event subscriptions, received-bytes receivers), in order of
// addition, that other threads may add and remove while the list is being called.
//
// Ownership: the list owns its entries (handed over as raw pointers by the fixed signatures of
// its users, held in std::unique_ptr from then on). It deletes one when it is removed, once no
// call is inside it, and the rest when the list itself goes; the list must not be destroyed
// while one of its calls runs. For a list that only one thread drives, OwnedEntryList serves.
//
// Locking: one small mutex, a leaf. It is held to copy or change the list and to note which
// entry a thread is inside, never while an entry runs or is deleted, so an entry may take any
// lock, and may add or remove entries of this list, from inside its call.
//
// CallEach works on the entries present when it starts: an Add meanwhile takes effect from the
// next CallEach, and an entry removed meanwhile is skipped if it has not been reached yet.
//
// Removal waits for the call it removes: a Remove returns only once no running CallEach is
// inside that entry (it never waits for other entries), so its caller may free what the entry
// points to right after. The one exception is a Remove made from inside a call of this list on
// the same thread (an entry removing itself or another): it cannot wait, since the call it would
// wait for may be its own, so it returns at once and the entry is deleted when the last call
// inside it returns. A caller must not hold, while removing, a lock that the removed entry
// needs to finish its call.
template <class Entry>
class CallbackList
{
public:
    CallbackList() = default;
    CallbackList(const CallbackList&) = delete;
    CallbackList& operator=(const CallbackList&) = delete;

    ~CallbackList()
    {
        // Taken under the lock, so that changes another thread made last (a host's Remove, an
        // Add) are seen here even when the list goes on a thread of its own; the entries are
        // deleted outside it.
        std::vector<Linked> linked;
        std::vector<std::unique_ptr<Entry>> parked;
        std::lock_guard<std::mutex> hold(mutex_);
        linked.swap(linked_);
        parked.swap(parked_);
    }

    // Takes ownership; a null entry is ignored.
    void Add(Entry* entry)
    {
        if (entry == nullptr)
            return;
        std::unique_ptr<Entry> owned(entry);
        std::lock_guard<std::mutex> hold(mutex_);
        linked_.push_back(Linked{std::move(owned), ++lastSerial_});
    }

    // Removes the first entry, in order of addition, that match accepts (match runs under the
    // list's lock and must not call into the list), and deletes it as described above. Answers
    // whether one was found.
    template <class Match>
    bool RemoveFirst(Match match)
    {
        std::unique_lock<std::mutex> hold(mutex_);
        auto found = std::find_if(linked_.begin(), linked_.end(),
                                  [&](const Linked& linked) { return match(linked.entry.get()); });
        if (found == linked_.end())
            return false;
        std::unique_ptr<Entry> entry = std::move(found->entry);
        linked_.erase(found);
        ++removals_;
        if (IsInside(entry.get())) {
            if (CallingThreadIsInside()) {
                parked_.push_back(std::move(entry));   // deleted by the last call that leaves it
                return true;
            }
            ++waiting_;
            left_.wait(hold, [&] { return !IsInside(entry.get()); });
            --waiting_;
        }
        hold.unlock();
        return true;   // entry is deleted here, outside the lock: its destructor is its owner's code
    }

    // Calls call(entry) for each entry present at the start, in order of addition, on the
    // calling thread, skipping those removed meanwhile.
    template <class Call>
    void CallEach(Call call)
    {
        Snapshot snapshot(*this);
        for (int i = 0; i < snapshot.Count(); ++i) {
            Entry* entry = snapshot.Enter(i);
            if (entry == nullptr)
                continue;
            CallScope scope(*this, entry);
            call(entry);
        }
    }

    int Count() const
    {
        std::lock_guard<std::mutex> hold(mutex_);
        return static_cast<int>(linked_.size());
    }

private:
    // An entry in the list. The serial tells apart an entry and a later one built at the same
    // address after the first was deleted, so a running CallEach never calls the newcomer.
    struct Linked
    {
        std::unique_ptr<Entry> entry;
        uint64_t serial;
    };

    // What a CallEach copies: the entry it will call and how to find it again.
    struct Seen
    {
        Entry* entry;
        uint64_t serial;
    };

    // A call in progress: which entry, on which thread.
    struct Inside
    {
        Entry* entry;
        std::thread::id thread;
    };

    // One CallEach's copy of the list. Most lists hold a handful of entries; their copy stays
    // on the stack.
    class Snapshot
    {
    public:
        explicit Snapshot(CallbackList& list) : list_(list)
        {
            std::lock_guard<std::mutex> hold(list_.mutex_);
            count_ = static_cast<int>(list_.linked_.size());
            if (count_ > InlineCount) {
                overflow_ = std::make_unique<Seen[]>(static_cast<size_t>(count_));
                items_ = overflow_.get();
            }
            for (int i = 0; i < count_; ++i) {
                const Linked& linked = list_.linked_[static_cast<size_t>(i)];
                items_[i] = Seen{linked.entry.get(), linked.serial};
            }
            removalsAtStart_ = list_.removals_;
        }
        Snapshot(const Snapshot&) = delete;
        Snapshot& operator=(const Snapshot&) = delete;

        int Count() const { return count_; }

        // The entry at index with its call noted, or null when it was removed since the start.
        // The check and the note are one step under the lock, so a Remove either unlinks the
        // entry first (and it is skipped) or finds the call noted (and waits for it).
        Entry* Enter(int index)
        {
            const Seen& item = items_[index];
            std::lock_guard<std::mutex> hold(list_.mutex_);
            if (list_.removals_ != removalsAtStart_ && !list_.IsLinked(item.serial))
                return nullptr;
            list_.inside_.push_back(Inside{item.entry, std::this_thread::get_id()});
            return item.entry;
        }

    private:
        static constexpr int InlineCount = 8;

        CallbackList& list_;
        int count_ = 0;
        uint64_t removalsAtStart_ = 0;
        Seen inline_[InlineCount];
        Seen* items_ = inline_;
        std::unique_ptr<Seen[]> overflow_;
    };

    // Ends one noted call, also when the call throws: wakes a Remove waiting for it, and
    // deletes a parked entry that no call is inside any more.
    class CallScope
    {
    public:
        CallScope(CallbackList& list, Entry* entry) : list_(list), entry_(entry) {}
        CallScope(const CallScope&) = delete;
        CallScope& operator=(const CallScope&) = delete;
        ~CallScope() { list_.Leave(entry_); }

    private:
        CallbackList& list_;
        Entry* entry_;
    };

    void Leave(Entry* entry)
    {
        std::unique_ptr<Entry> doomed;
        bool wake = false;
        {
            std::lock_guard<std::mutex> hold(mutex_);
            const std::thread::id self = std::this_thread::get_id();
            auto mine = std::find_if(inside_.begin(), inside_.end(), [&](const Inside& call) {
                return call.entry == entry && call.thread == self;
            });
            if (mine != inside_.end())
                inside_.erase(mine);
            if (!IsInside(entry)) {
                auto parked = std::find_if(parked_.begin(), parked_.end(),
                                           [&](const std::unique_ptr<Entry>& candidate) {
                                               return candidate.get() == entry;
                                           });
                if (parked != parked_.end()) {
                    doomed = std::move(*parked);
                    parked_.erase(parked);
                }
                wake = waiting_ > 0;
            }
        }
        if (wake)
            left_.notify_all();
        // doomed is deleted here, outside the lock.
    }

    // Lock held for all three.
    bool IsInside(const Entry* entry) const
    {
        return std::any_of(inside_.begin(), inside_.end(),
                           [&](const Inside& call) { return call.entry == entry; });
    }
    bool CallingThreadIsInside() const
    {
        const std::thread::id self = std::this_thread::get_id();
        return std::any_of(inside_.begin(), inside_.end(),
                           [&](const Inside& call) { return call.thread == self; });
    }
    bool IsLinked(uint64_t serial) const
    {
        // Serials grow in order of addition and removal keeps the order.
        auto found = std::lower_bound(
            linked_.begin(), linked_.end(), serial,
            [](const Linked& linked, uint64_t wanted) { return linked.serial < wanted; });
        return found != linked_.end() && found->serial == serial;
    }

    mutable std::mutex mutex_;
    std::condition_variable left_;   // a call left an entry while a Remove waited
    std::vector<Linked> linked_;
    std::vector<Inside> inside_;   // calls running now
    // Removed from inside a call; deleted by the last call that leaves it.
    std::vector<std::unique_ptr<Entry>> parked_;
    uint64_t lastSerial_ = 0;
    uint64_t removals_ = 0;   // so that a CallEach looks entries up only after a removal
    int waiting_ = 0;   // Removes waiting for a call to leave
};

}   // namespace VexaCore
