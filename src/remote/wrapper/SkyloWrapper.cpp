#include "remote/wrapper/SkyloWrapper.h"

#include <cstring>
#include <memory>

#include "core/diagnostics/DebugHelper.h"
#include "core/threading/ScopedLock.h"
#include "core/threading/ThreadSleeper.h"
#include "remote/message/BytesHandlerInfo.h"
#include "remote/message/StandardHandlerInfo.h"
#include "remote/message/VexaMessage.h"
#include "remote/message/VexaMessage0.h"

namespace VexaCore {

namespace {

constexpr int ConnectionChecks = 10;
constexpr int ConnectionCheckPauseMS = 100;
// How long one pass of the wait looks for input before it checks its end conditions again.
constexpr int ReadableWaitMS = 10;

}   // namespace

SkyloWrapper::SkyloWrapper() : SkyloWrapper(DefaultShutdownRounds)
{}

SkyloWrapper::SkyloWrapper(int shutdownRounds)
    : sender_(&client_), worker_("SkyloWrapper", shutdownRounds)
{
    client_.BytesReceived()->Add(
        new BytesHandlerInfo<SkyloWrapper>(this, &SkyloWrapper::OnBytesReceived));
    parser_.MessageReceived()->Add(new StandardHandlerInfo<SkyloWrapper, IVexaMessage*>(
        this, &SkyloWrapper::OnMessageReceived));
    worker_.Start([this] { KeepAliveThread(); });
}

SkyloWrapper::~SkyloWrapper()
{
    // Never given back: every wait in progress ends, and none begins.
    endingWaits_.fetch_add(1);
    worker_.Shutdown(false);
    {
        ScopedLock<VexaLock> hold(lock_);
        CloseConnection();
    }
    // The keep-alive thread uses every member: it must be gone before any of them.
    worker_.Join();
    FreeReplies();
}

void SkyloWrapper::SetConnectTimeoutMS(int ms)
{
    ScopedLock<VexaLock> hold(lock_);
    client_.SetConnectTimeoutMS(ms);
}

void SkyloWrapper::SetSendTimeoutMS(int ms)
{
    ScopedLock<VexaLock> hold(lock_);
    client_.SetSendTimeoutMS(ms);
}

void SkyloWrapper::SetConnection(const char* host, int port)
{
    {
        // Under the lock, so that no exchange (the keep-alive's included) meets a half-changed
        // target, and configured is published only once the host is in place.
        ScopedLock<VexaLock> hold(lock_);
        const bool sameTarget = host != nullptr && std::strcmp(host, client_.GetHost()) == 0 &&
            port == client_.GetPort();
        if (client_.IsConnected() && !sameTarget)
            CloseConnection();
        if (!client_.IsConnected())
            DropStale();
        client_.Set(host, port);
        configured_.store(true);
        client_.AttemptConnect();
    }
    // Unlocked: the keep-alive thread may connect meanwhile.
    for (int check = 0; check < ConnectionChecks; ++check) {
        if (client_.IsConnected())
            return;
        ThreadSleeper::SleepMS(ConnectionCheckPauseMS);
    }
}

void SkyloWrapper::Shutdown(bool wait)
{
    // The keep-alive ends at its next pass; a wait in progress (which holds the lock) ends at
    // its next pass too, so the close below never waits for a reply that may not come.
    endingWaits_.fetch_add(1);
    worker_.Shutdown(false);
    {
        // Closed here, under the lock, rather than under a thread that may still use the
        // socket: the system hands a closed descriptor number out again at once.
        ScopedLock<VexaLock> hold(lock_);
        CloseConnection();
    }
    endingWaits_.fetch_sub(1);
    if (wait)
        worker_.WaitForShutdown();
}

IVexaMessage* SkyloWrapper::SendAndWait(IVexaMessage* request)
{
    std::unique_ptr<IVexaMessage> owned(request);
    if (request == nullptr)
        return nullptr;
    ScopedLock<VexaLock> hold(lock_);
    if (WaitsMustEnd())
        return nullptr;

    // A close the peer made since the last exchange ends this connection before anything is
    // sent on it; the attempt below (throttled) makes a new one.
    if (client_.IsConnected() && client_.PeerClosed())
        CloseConnection();
    if (!client_.IsConnected()) {
        DropStale();
        if (!client_.AttemptConnect())
            return nullptr;
    }

    sender_.Send(request);
    replyWatch_.Reset();
    const int methodId = request->GetHeader()->GetMethodID();
    for (;;) {
        // Cycled only while connected: cycling a lost connection would reconnect inside the
        // wait, and the reply of the old connection can never come on the new one.
        if (client_.IsConnected())
            client_.Cycle();
        if (IVexaMessage* reply = TakeReply(request->GetHeader()))
            return reply;
        if (!client_.IsConnected() || client_.PeerClosed()) {
            CloseConnection();
            return nullptr;
        }
        if (WaitsMustEnd())
            return nullptr;
        const int limit = replyTimeoutMs_.load();
        if (limit > 0 && replyWatch_.EllapsedMS() >= limit) {
            DebugHelper::App()->WriteLine("SkyloWrapper no reply to %d within %d ms", methodId,
                                          limit);
            CloseConnection();
            return nullptr;
        }
        client_.WaitReadable(ReadableWaitMS);
    }
}

IVexaMessage* SkyloWrapper::TakeReply(const IVexaMessageHeader* header)
{
    // Matched by ids alone: a reply that is not this request's is dropped, and a duplicate with
    // the same ids stays for the next request that has them.
    const int count = replies_.Count();
    for (int i = 0; i < count; ++i) {
        IVexaMessage* reply = replies_.Get(0);
        replies_.RemoveAt(0);
        if (reply->GetHeader()->IsTheSameAs(header))
            return reply;
        delete reply;
    }
    return nullptr;
}

void SkyloWrapper::OnBytesReceived(const char* bytes, int count)
{
    replyWatch_.Reset();
    parser_.AddData(bytes, count);
}

void SkyloWrapper::OnMessageReceived(IVexaMessage* message)
{
    if (message != nullptr)
        replies_.Add(new VexaMessage(message));
}

void SkyloWrapper::CloseConnection()
{
    client_.Shutdown();
    DropStale();
}

void SkyloWrapper::DropStale()
{
    parser_.Reset();
    FreeReplies();
}

void SkyloWrapper::FreeReplies()
{
    for (int i = 0; i < replies_.Count(); ++i)
        delete replies_.Get(i);
    replies_.Clear();
}

void SkyloWrapper::RunPassHook()
{
    // Called under its mutex, so that once a new hook is set no call of the old one runs.
    std::lock_guard<std::mutex> hold(hookMutex_);
    if (passHook_)
        passHook_();
}

void SkyloWrapper::KeepAliveThread()
{
    while (worker_.ShouldRun()) {
        RunPassHook();
        passes_.fetch_add(1);
        {
            ScopedLock<VexaLock> hold(lock_);
            // Shutdown may have closed the connection while this pass waited for the lock; a
            // poll now would open it again.
            if (worker_.ShouldRun() && configured_.load()) {
                SkyloReply reply(SendAndWait(new VexaMessage0(1, DeviceCountMethod)));
                int32_t count = 0;
                if (reply.Int(0, count).Ok())
                    deviceCount_.exchange(count);
            }
        }
        // Signalled by Shutdown and the destructor, so that neither waits out the pause.
        if (worker_.ShouldRun())
            worker_.TimedWait(KeepAlivePauseMS);
    }
}

}   // namespace VexaCore
