/*
 * Starts detached threads, with both function-pointer forms wrapped into a callable for StartBody.
 * The running flag is the owner's note, not proof that a thread lives.
 */
#include "core/threading/VexaThread.h"

namespace VexaCore {

void VexaThread::StartBody(std::function<void()> body)
{
    if (running_)
        return;
    auto handle = Platform::PlatformThread::Start(std::move(body));
    // A failed start keeps the previous handle, so ThreadId still answers for the earlier thread.
    if (!handle)
        return;
    handle_ = std::move(handle);
    running_ = true;
}

void VexaThread::Start(void (*function)(void*), void* argument)
{
    if (running_ || function == nullptr)
        return;
    StartBody([function, argument] { function(argument); });
}

void VexaThread::StartEx(unsigned (*function)(void*), void* argument)
{
    if (running_ || function == nullptr)
        return;
    StartBody([function, argument] { (void)function(argument); });
}

void VexaThread::Stop()
{
    // handle_ stays, so ThreadId and SetPriority still refer to the last started thread.
    running_ = false;
}

void VexaThread::SetPriority(int priority)
{
    Platform::PlatformThread::SetPriority(handle_.get(), priority);
}

int VexaThread::ThreadId() const
{
    return handle_ ? handle_->tid.load() : 0;
}

} // namespace VexaCore
