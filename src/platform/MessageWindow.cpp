#include "platform/MessageWindow.h"

#include <chrono>
#include <condition_variable>
#include <deque>
#include <memory>
#include <mutex>
#include <unordered_map>

#include <sys/eventfd.h>
#include <unistd.h>

namespace VexaCore::Platform {

namespace {

// One target: its messages, its eventfd and whether it was destroyed. The eventfd holds a
// non-zero count exactly while the queue is non-empty: the post that fills an empty queue adds
// to it, the take that empties the queue reads it back to zero (both under the queue's lock).
class MessageQueue
{
public:
    MessageQueue(int capacity, int fd) : capacity_(capacity), fd_(fd) {}
    ~MessageQueue() { ::close(fd_); }
    MessageQueue(const MessageQueue&) = delete;
    MessageQueue& operator=(const MessageQueue&) = delete;

    bool Post(const WindowMessageRecord& record)
    {
        {
            std::lock_guard<std::mutex> hold(mutex_);
            if (destroyed_)
                return false;
            if (static_cast<int>(records_.size()) >= capacity_) {
                dropped_++;
                return false;
            }
            records_.push_back(record);
            if (records_.size() == 1)
                (void)::eventfd_write(fd_, 1);
        }
        arrived_.notify_one();
        return true;
    }

    bool Take(WindowMessageRecord* record, int timeoutMs)
    {
        std::unique_lock<std::mutex> hold(mutex_);
        auto ready = [this] { return destroyed_ || !records_.empty(); };
        if (timeoutMs < 0)
            arrived_.wait(hold, ready);
        else if (!arrived_.wait_for(hold, std::chrono::milliseconds(timeoutMs), ready))
            return false;
        if (destroyed_)
            return false;
        if (record != nullptr)
            *record = records_.front();
        records_.pop_front();
        if (records_.empty()) {
            eventfd_t count = 0;
            (void)::eventfd_read(fd_, &count);
        }
        return true;
    }

    bool Peek(WindowMessageRecord* record)
    {
        std::lock_guard<std::mutex> hold(mutex_);
        if (destroyed_ || records_.empty())
            return false;
        if (record != nullptr)
            *record = records_.front();
        return true;
    }

    void Destroy()
    {
        {
            std::lock_guard<std::mutex> hold(mutex_);
            destroyed_ = true;
        }
        arrived_.notify_all();
    }

    int64_t Dropped()
    {
        std::lock_guard<std::mutex> hold(mutex_);
        return dropped_;
    }

    int Fd() const { return fd_; }

private:
    const int capacity_;
    const int fd_;
    std::mutex mutex_;
    std::condition_variable arrived_;
    std::deque<WindowMessageRecord> records_;
    int64_t dropped_ = 0;
    bool destroyed_ = false;
};

// The live targets by handle. Its lock is held only to find, add or remove an entry; every
// call works on its own reference to the queue, so a destroy never frees a queue under a call.
class Registry
{
public:
    HWND Add(std::shared_ptr<MessageQueue> queue)
    {
        std::lock_guard<std::mutex> hold(mutex_);
        const uintptr_t handle = ++last_;
        queues_.emplace(handle, std::move(queue));
        return reinterpret_cast<HWND>(handle);
    }

    std::shared_ptr<MessageQueue> Find(HWND window)
    {
        if (window == nullptr)
            return nullptr;
        std::lock_guard<std::mutex> hold(mutex_);
        const auto found = queues_.find(reinterpret_cast<uintptr_t>(window));
        return found == queues_.end() ? nullptr : found->second;
    }

    std::shared_ptr<MessageQueue> Remove(HWND window)
    {
        std::lock_guard<std::mutex> hold(mutex_);
        const auto found = queues_.find(reinterpret_cast<uintptr_t>(window));
        if (found == queues_.end())
            return nullptr;
        std::shared_ptr<MessageQueue> queue = std::move(found->second);
        queues_.erase(found);
        return queue;
    }

private:
    std::mutex mutex_;
    // Handles count up from an odd base far from small integers and never repeat, so that a
    // host's stray number or a destroyed handle finds nothing.
    uintptr_t last_ = 0x5700;
    std::unordered_map<uintptr_t, std::shared_ptr<MessageQueue>> queues_;
};

Registry& Targets()
{
    // Never destroyed: hosts and library threads may post while the process exits.
    static Registry* registry = new Registry();
    return *registry;
}

}   // namespace

HWND CreateMessageWindow(int capacity)
{
    const int fd = ::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
    if (fd < 0)
        return nullptr;
    return Targets().Add(std::make_shared<MessageQueue>(capacity < 1 ? 1 : capacity, fd));
}

void DestroyMessageWindow(HWND window)
{
    if (window == nullptr)
        return;
    if (std::shared_ptr<MessageQueue> queue = Targets().Remove(window))
        queue->Destroy();
}

bool PostWindowMessage(HWND window, int message, int wParam, int lParam)
{
    const std::shared_ptr<MessageQueue> queue = Targets().Find(window);
    return queue != nullptr && queue->Post(WindowMessageRecord{message, wParam, lParam});
}

int64_t DroppedWindowMessages(HWND window)
{
    const std::shared_ptr<MessageQueue> queue = Targets().Find(window);
    return queue == nullptr ? 0 : queue->Dropped();
}

bool GetWindowMessage(HWND window, WindowMessageRecord* record, int timeoutMs)
{
    const std::shared_ptr<MessageQueue> queue = Targets().Find(window);
    return queue != nullptr && queue->Take(record, timeoutMs);
}

bool PeekWindowMessage(HWND window, WindowMessageRecord* record)
{
    const std::shared_ptr<MessageQueue> queue = Targets().Find(window);
    return queue != nullptr && queue->Peek(record);
}

int WindowMessageFd(HWND window)
{
    const std::shared_ptr<MessageQueue> queue = Targets().Find(window);
    return queue == nullptr ? -1 : queue->Fd();
}

}   // namespace VexaCore::Platform
