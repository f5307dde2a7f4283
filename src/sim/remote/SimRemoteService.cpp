/*
 * Runs a scriptable TCP server on the loopback address, with a single worker thread doing the
 * socket work. Received bytes go from a SimRemoteConnection through its frame reader back to
 * OnFrame and on to Impl::Answer, which records the request, asks the handler for a reply and lets
 * a queued script alter, delay or suppress it. Other threads set handlers and scripts under a
 * mutex, hand socket work to the worker through Queue, and read or await what the recorder holds.
 * Work passed to Queue is carried out only while the service runs, after a successful Start.
 */
#include "sim/remote/SimRemoteService.h"

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <deque>
#include <future>
#include <map>
#include <mutex>

#include "core/threading/VexaWorker.h"
#include "remote/net/IAppServer.h"
#include "remote/net/IAppServerFactory.h"
#include "remote/net/ServerSocket.h"
#include "remote/net/VexaSocket.h"
#include "sim/remote/SimRemoteFrameReader.h"
#include "sim/remote/SimRemoteRecorder.h"

namespace VexaSim {

using namespace VexaCore;

namespace {

using Clock = std::chrono::steady_clock;
using Bytes = std::vector<uint8_t>;

constexpr size_t HeaderBytes = 13;

Bytes Int32Bytes(int32_t value)
{
    uint32_t bits = static_cast<uint32_t>(value);
    return {static_cast<uint8_t>(bits), static_cast<uint8_t>(bits >> 8),
            static_cast<uint8_t>(bits >> 16), static_cast<uint8_t>(bits >> 24)};
}

Bytes Frame(int classId, int methodId, const Bytes& payload)
{
    return SimRemoteFrame(classId, methodId, payload.data(), payload.size());
}

} // namespace

// --- One connection ---

class SimRemoteConnection;

// The state is divided by who may touch it: configMutex guards handlers and scripts, queueMutex
// guards commands and accepting, the recorder locks itself, and the two atomics can be read from
// other threads. server, live, nextConnection and paused have no lock, so reach them from the
// worker thread, for other threads by way of Queue.
struct SimRemoteService::Impl : public IAppServerFactory
{
    struct ScriptEntry
    {
        int methodId;
        SimRemoteAction action;
        int remaining;   // negative: every request
    };
    // One piece of work for the worker thread; done is fulfilled after run returns, which releases
    // the caller blocked in Queue.
    struct Command
    {
        std::function<void()> run;
        std::shared_ptr<std::promise<void>> done;
    };

    Impl() : worker("SimRemoteService", 100) {}

    IAppServer* Create(IVexaSocket* socket) override;

    void Run(int port, const std::shared_ptr<std::promise<int>>& started);
    void RunCommands();
    bool Queue(std::function<void()> run);

    void Answer(SimRemoteConnection& connection, SimRemoteRequest request);
    std::optional<SimRemoteAction> TakeScript(int methodId);

    // Configuration, read by the thread for each request.
    mutable std::mutex configMutex;
    std::map<int, SimRemoteHandler> handlers;
    std::deque<ScriptEntry> scripts;
    std::atomic<int> deviceCount{0};

    SimRemoteRecorder recorder;

    // The thread and what only it touches.
    VexaWorker worker;
    std::atomic<int> port{0};
    ServerSocket* server = nullptr;
    std::vector<SimRemoteConnection*> live;
    // Not reset by Run or ClearRecords, so connection numbers go on counting after a restart.
    int nextConnection = 0;
    bool paused = false;

    std::mutex queueMutex;
    std::deque<Command> commands;
    // True from just before Start is told the port until the loop ends; it keeps Queue from
    // waiting on a thread that will not answer.
    bool accepting = false;
};

class SimRemoteConnection : public IAppServer, public ISimRemoteFrameSink
{
public:
    SimRemoteConnection(SimRemoteService::Impl& service, int id, VexaSocket* socket)
        : service_(service), id_(id), socket_(socket)
    {
    }

    int Id() const { return id_; }

    void ReceiveBytes(const char* bytes, int count) override
    {
        reader_.Feed(reinterpret_cast<const uint8_t*>(bytes), static_cast<size_t>(count), *this);
    }

    void Cycle() override
    {
        const auto now = Clock::now();
        for (auto it = delayed_.begin(); it != delayed_.end();) {
            // Pieces due in the same pass go out in the order they were added, which keeps a
            // trickled frame in sequence. Once closing_ is set they are no longer sent.
            if (it->due <= now && !closing_) {
                Send(it->bytes, it->methodId, it->last);
                it = delayed_.erase(it);
            } else {
                ++it;
            }
        }
        // CloseAfter is carried out here and not in Answer, which runs inside the reader's Feed:
        // CloseNow reads the socket again and would re-enter the reader halfway through a buffer.
        if (closeDue_) {
            CloseNow();
            return;
        }
        if (socket_->PeerClosed() && socket_->IsConnected()) {
            service_.recorder.Event(id_, SimRemoteEventKind::PeerClosed);
            CloseNow();
        }
    }

    void Shutdown() override
    {
        // Taken out of live first, so DisconnectAll no longer reaches this connection; the Removed
        // event is what WaitForRemoved counts.
        std::erase(service_.live, this);
        service_.recorder.Event(id_, SimRemoteEventKind::Removed);
    }

    // Reads what is still waiting (recording it, answering nothing), then closes the socket.
    void CloseNow()
    {
        // Set before the last read below, so frames that come in with it are recorded by OnFrame
        // without running a handler or using up a script.
        closing_ = true;
        closeDue_ = false;
        if (!socket_->IsConnected())
            return;
        socket_->Cycle();
        socket_->Shutdown();
    }

    // closing_ takes effect at once: further frames in the buffer now being read are recorded but
    // not answered.
    void CloseAfterCycle() { closeDue_ = true; closing_ = true; }

    // Sends the bytes of a reply to methodId; last: they end it, and the reply is recorded.
    void Send(const Bytes& bytes, int methodId, bool last = true)
    {
        socket_->SendData(reinterpret_cast<const char*>(bytes.data()), static_cast<int>(bytes.size()));
        // Adds up the pieces of one reply. A 19-byte frame sent as 8, 8 and 3 bytes is recorded
        // once, with 19 bytes.
        sentOfReply_ += bytes.size();
        if (last) {
            service_.recorder.Reply(id_, methodId, sentOfReply_);
            sentOfReply_ = 0;
        }
    }

    // The bytes leave in the first Cycle at or after due, so the worker thread does not sleep for
    // them.
    void SendLater(Clock::time_point due, Bytes bytes, int methodId, bool last = true)
    {
        delayed_.push_back({due, std::move(bytes), methodId, last});
    }

    // ISimRemoteFrameSink
    void OnKeepAlive() override { service_.recorder.KeepAlive(id_); }

    void OnFrame(int classId, int methodId, std::vector<uint8_t> payload, std::vector<uint8_t> raw) override
    {
        SimRemoteRequest request;
        request.connection = id_;
        request.arrival = Clock::now();
        request.classId = classId;
        request.methodId = methodId;
        request.payload = std::move(payload);
        request.raw = std::move(raw);
        // Such a request keeps handled at false, so Unhandled() lists it even if its method has a
        // handler.
        if (closing_) {
            service_.recorder.Request(std::move(request));
            return;
        }
        service_.Answer(*this, std::move(request));
    }

    void OnViolation(long long offset, std::vector<uint8_t> bytes, const char* reason) override
    {
        service_.recorder.Violation({id_, offset, std::move(bytes), reason});
    }

    void OnViolationBytes(const uint8_t* bytes, size_t count) override
    {
        service_.recorder.ViolationBytes(id_, bytes, count);
    }

private:
    SimRemoteService::Impl& service_;
    int id_;
    VexaSocket* socket_;   // the connection's (the ServerSocket owns it)
    SimRemoteFrameReader reader_;
    struct Pending
    {
        Clock::time_point due;
        Bytes bytes;
        int methodId;
        bool last;
    };
    std::vector<Pending> delayed_;
    size_t sentOfReply_ = 0;
    bool closing_ = false;
    bool closeDue_ = false;
};

IAppServer* SimRemoteService::Impl::Create(IVexaSocket* socket)
{
    // The server hands every connection a VexaSocket.
    auto* connection = new SimRemoteConnection(*this, ++nextConnection, static_cast<VexaSocket*>(socket));
    live.push_back(connection);
    recorder.Event(connection->Id(), SimRemoteEventKind::Accepted);
    return connection;
}

// The oldest entry that fits the method, or AnyMethod, wins. After Script(5, NoReply, 2) and
// Script(5, Duplicate, 1), two requests for method 5 get nothing, the third gets its reply twice
// and the fourth is answered normally. An entry with a negative count is not used up, so it hides
// later entries for the same method until ClearScripts.
std::optional<SimRemoteAction> SimRemoteService::Impl::TakeScript(int methodId)
{
    std::lock_guard<std::mutex> hold(configMutex);
    for (auto it = scripts.begin(); it != scripts.end(); ++it) {
        if (it->methodId != AnyMethod && it->methodId != methodId)
            continue;
        // Copied before the erase below, which destroys the entry.
        SimRemoteAction action = it->action;
        if (it->remaining > 0 && --it->remaining == 0)
            scripts.erase(it);
        return action;
    }
    return std::nullopt;
}

void SimRemoteService::Impl::Answer(SimRemoteConnection& connection, SimRemoteRequest request)
{
    // The handler is copied under the mutex and called outside it, so it may itself call
    // SetHandler or Script. A script it adds can already apply to this request, since TakeScript
    // runs afterwards.
    SimRemoteHandler handler;
    {
        std::lock_guard<std::mutex> hold(configMutex);
        auto found = handlers.find(request.methodId);
        if (found != handlers.end())
            handler = found->second;
    }
    request.handled = handler || request.methodId == DeviceCountMethod;
    // These copies are needed because the request is moved into the recorder before the reply is
    // worked out.
    const int classId = request.classId;
    const int methodId = request.methodId;
    const auto arrival = request.arrival;
    const Bytes payload = request.payload;
    // Recorded before the handler runs, so WaitForRequests can return before the reply has gone;
    // WaitForReplies waits for the sending.
    recorder.Request(std::move(request));

    std::optional<Bytes> reply;
    // A handler set for DeviceCountMethod takes precedence over the built-in count.
    if (handler)
        reply = handler(SimRemoteCall{connection.Id(), classId, methodId, payload});
    else if (methodId == DeviceCountMethod)
        reply = Int32Bytes(deviceCount.load());

    std::optional<SimRemoteAction> script = TakeScript(methodId);
    // Without a script, a missing reply sends nothing, while an empty one still sends a frame.
    if (!script) {
        if (reply)
            connection.Send(Frame(classId, methodId, *reply), methodId);
        return;
    }
    // With a script, a missing reply counts as an empty payload, so even a method without a
    // handler has a 15-byte frame to work on: 13 of header and 2 of footer.
    const Bytes body = reply.value_or(Bytes{});
    const Bytes frame = Frame(classId, methodId, body);
    using Kind = SimRemoteAction::Kind;
    switch (script->GetKind()) {
    case Kind::NoReply:
        break;
    case Kind::Delay:
        // Counted from the arrival, so the time the handler took is part of the delay and not
        // added to it.
        connection.SendLater(arrival + std::chrono::milliseconds(script->First()), frame, methodId);
        break;
    case Kind::WrongIds:
        // Only the frame carries the false ids; the reply is recorded under the method that was
        // asked for.
        connection.Send(Frame(script->First(), script->Second(), body), methodId);
        break;
    case Kind::Duplicate:
        // Recorded as two replies.
        connection.Send(frame, methodId);
        connection.Send(frame, methodId);
        break;
    case Kind::ShortPayload: {
        // The payload is cut before framing, so the length field agrees with it: a 4-byte body
        // with First() 2 gives a valid 17-byte frame of length 2. A negative value counts as 0,
        // and one beyond the body keeps it whole.
        size_t keep = std::min(body.size(), static_cast<size_t>(std::max(0, script->First())));
        connection.Send(
            Frame(classId, methodId, Bytes(body.begin(), body.begin() + static_cast<long>(keep))),
            methodId);
        break;
    }
    case Kind::Prefix: {
        // Joined into one send, so the recorded size covers the extra bytes and the frame.
        Bytes bytes = script->Bytes();
        bytes.insert(bytes.end(), frame.begin(), frame.end());
        connection.Send(bytes, methodId);
        break;
    }
    case Kind::CloseAfter: {
        // Cuts the finished frame, header included: First() 5 sends "#" and the class id. With 0
        // or less nothing is sent and no reply is recorded, but the connection still closes.
        size_t keep = std::min(frame.size(), static_cast<size_t>(std::max(0, script->First())));
        if (keep > 0)
            connection.Send(Bytes(frame.begin(), frame.begin() + static_cast<long>(keep)),
                            methodId);
        connection.CloseAfterCycle();
        break;
    }
    case Kind::HeaderOnly: {
        // An empty frame is cut from 15 to 13 bytes to drop its footer, then the length at bytes 9
        // to 12 is overwritten with First(). The header thus announces a payload that does not
        // follow.
        Bytes header = SimRemoteFrame(classId, methodId, nullptr, 0);
        header.resize(HeaderBytes);
        Bytes count = Int32Bytes(script->First());
        std::copy(count.begin(), count.end(), header.begin() + 9);
        connection.Send(header, methodId);
        break;
    }
    case Kind::Raw:
        connection.Send(script->Bytes(), methodId);
        break;
    case Kind::Trickle: {
        // At least 1, or the loop would not advance. For a 19-byte frame with First() 8 and
        // Second() 50, pieces of 8, 8 and 3 bytes fall due after 0, 50 and 100 ms, and the third
        // is marked as the last.
        const size_t chunk = static_cast<size_t>(std::max(1, script->First()));
        auto due = Clock::now();
        for (size_t at = 0; at < frame.size(); at += chunk) {
            const size_t end = std::min(frame.size(), at + chunk);
            connection.SendLater(due,
                                 Bytes(frame.begin() + static_cast<long>(at),
                                       frame.begin() + static_cast<long>(end)),
                                 methodId, end == frame.size());
            due += std::chrono::milliseconds(script->Second());
        }
        break;
    }
    }
}

// --- The thread ---

void SimRemoteService::Impl::Run(int listenPort, const std::shared_ptr<std::promise<int>>& started)
{
    auto owned = std::make_unique<ServerSocket>(listenPort, this, "127.0.0.1");
    if (!owned->IsListening()) {
        started->set_value(-1);
        return;
    }
    server = owned.get();
    paused = false;
    {
        std::lock_guard<std::mutex> hold(queueMutex);
        // Set before the port is reported, so a command queued right after Start returns is
        // accepted.
        accepting = true;
    }
    started->set_value(owned->GetPort());

    while (worker.ShouldRun()) {
        // Commands run even while paused, which is how Resume gets through; a pause skips just the
        // server's cycle.
        RunCommands();
        if (!paused)
            owned->Cycle();
        worker.TimedWait(1);
    }

    {
        // Closing the queue before the last RunCommands leaves no caller stranded: what was queued
        // earlier still runs while the server exists, and later calls to Queue return false.
        std::lock_guard<std::mutex> hold(queueMutex);
        accepting = false;
    }
    RunCommands();
    server = nullptr;
    owned.reset();   // shuts every connection down: the clients see the service go
    // Cleared last, because Shutdown still erases from live while the server goes down.
    live.clear();
}

// Takes the whole queue in one swap and runs it outside the mutex, so other threads can queue
// meanwhile; their commands wait for the next call.
void SimRemoteService::Impl::RunCommands()
{
    std::deque<Command> due;
    {
        std::lock_guard<std::mutex> hold(queueMutex);
        due.swap(commands);
    }
    for (Command& command : due) {
        command.run();
        command.done->set_value();
    }
}

// Blocks until the worker thread has run the command, so run may refer to the caller's locals.
// Returns false without running it when the service is not accepting. Do not call it from a
// handler or another command: the worker would wait for itself.
bool SimRemoteService::Impl::Queue(std::function<void()> run)
{
    // Shared by the command and this call, so the promise survives until both sides are done with
    // it.
    auto done = std::make_shared<std::promise<void>>();
    std::future<void> finished = done->get_future();
    {
        std::lock_guard<std::mutex> hold(queueMutex);
        if (!accepting)
            return false;
        commands.push_back({std::move(run), done});
    }
    worker.Signal();
    finished.wait();
    return true;
}

// --- The service ---

SimRemoteService::SimRemoteService() : impl_(std::make_unique<Impl>()) {}

SimRemoteService::~SimRemoteService()
{
    // The thread works on a raw pointer to impl_, so it must have ended before impl_ is destroyed.
    Stop();
}

// A service already running returns true and keeps its port, whatever port is passed.
bool SimRemoteService::Start(int port)
{
    if (IsRunning())
        return true;
    auto started = std::make_shared<std::promise<int>>();
    std::future<int> bound = started->get_future();
    Impl* impl = impl_.get();
    if (!impl->worker.Start([impl, port, started] { impl->Run(port, started); }))
        return false;
    // Waits until Run reports the port it listens on, or -1 when it could not listen; in that case
    // the thread is joined before returning.
    int result = bound.get();
    if (result <= 0) {
        impl->worker.Join();
        return false;
    }
    impl->port.store(result);
    return true;
}

// 0 until the first successful Start; after Stop it keeps the last port.
int SimRemoteService::Port() const
{
    return impl_->port.load();
}

bool SimRemoteService::IsRunning() const
{
    return impl_->worker.ShouldRun() && !impl_->worker.HasStopped();
}

// Handlers, scripts and records are left in place, so a test can still read the records and a
// later Start goes on with the same setup.
void SimRemoteService::Stop()
{
    impl_->worker.Join();
}

void SimRemoteService::SetDeviceCount(int count)
{
    impl_->deviceCount.store(count);
}

int SimRemoteService::DeviceCount() const
{
    return impl_->deviceCount.load();
}

// Replaces an earlier handler for the method; an empty one removes it.
void SimRemoteService::SetHandler(int methodId, SimRemoteHandler handler)
{
    std::lock_guard<std::mutex> hold(impl_->configMutex);
    if (handler)
        impl_->handlers[methodId] = std::move(handler);
    else
        impl_->handlers.erase(methodId);
}

void SimRemoteService::Script(int methodId, SimRemoteAction action, int times)
{
    // An entry queued with 0 would never count down in TakeScript and so would apply for good.
    if (times == 0)
        return;
    std::lock_guard<std::mutex> hold(impl_->configMutex);
    impl_->scripts.push_back({methodId, std::move(action), times});
}

void SimRemoteService::ClearScripts()
{
    std::lock_guard<std::mutex> hold(impl_->configMutex);
    impl_->scripts.clear();
}

// Capturing bytes by reference is sound because Queue returns after the command has run. These
// bytes are not recorded as a reply, and nothing is sent when the service is stopped.
void SimRemoteService::SendRaw(const std::vector<uint8_t>& bytes)
{
    Impl* impl = impl_.get();
    impl->Queue([impl, &bytes] {
        impl->server->SendData(reinterpret_cast<const char*>(bytes.data()), static_cast<int>(bytes.size()));
    });
}

void SimRemoteService::DisconnectAll()
{
    Impl* impl = impl_.get();
    impl->Queue([impl] {
        // Walks a copy, because Shutdown erases from live and would invalidate the loop's
        // iterators.
        for (SimRemoteConnection* connection : std::vector<SimRemoteConnection*>(impl->live))
            connection->CloseNow();
    });
}

// When this returns the flag is already set on the worker thread, so the server is not cycled
// again until Resume or a restart.
void SimRemoteService::Pause()
{
    Impl* impl = impl_.get();
    impl->Queue([impl] { impl->paused = true; });
}

void SimRemoteService::Resume()
{
    Impl* impl = impl_.get();
    impl->Queue([impl] { impl->paused = false; });
}

std::vector<SimRemoteRequest> SimRemoteService::Requests() const
{
    const auto& r = impl_->recorder;
    return r.Read([&] { return r.requests_; });
}

// A scripted answer does not make a request handled; it needs a handler or the device-count poll.
std::vector<SimRemoteRequest> SimRemoteService::Unhandled() const
{
    const auto& r = impl_->recorder;
    return r.Read([&] {
        std::vector<SimRemoteRequest> unhandled;
        for (const auto& request : r.requests_)
            if (!request.handled)
                unhandled.push_back(request);
        return unhandled;
    });
}

size_t SimRemoteService::RequestCount() const
{
    const auto& r = impl_->recorder;
    return r.Read([&] { return r.requests_.size(); });
}

int SimRemoteService::KeepAlives() const
{
    const auto& r = impl_->recorder;
    return r.Read([&] { return r.TotalKeepAlives(); });
}

int SimRemoteService::KeepAlives(int connection) const
{
    const auto& r = impl_->recorder;
    return r.Read([&] {
        // A connection that sent no keep-alive has no entry and answers 0.
        auto found = r.keepAlives_.find(connection);
        return found == r.keepAlives_.end() ? 0 : found->second;
    });
}

std::vector<SimRemoteViolation> SimRemoteService::Violations() const
{
    const auto& r = impl_->recorder;
    return r.Read([&] { return r.violations_; });
}

std::vector<SimRemoteEvent> SimRemoteService::Events() const
{
    const auto& r = impl_->recorder;
    return r.Read([&] { return r.events_; });
}

std::vector<SimRemoteReply> SimRemoteService::Replies() const
{
    const auto& r = impl_->recorder;
    return r.Read([&] { return r.replies_; });
}

// Counted from the recorded events, so ClearRecords sets it back to 0 while connections stay open.
int SimRemoteService::ConnectionsAccepted() const
{
    const auto& r = impl_->recorder;
    return r.Read([&] { return r.CountEvents(SimRemoteEventKind::Accepted); });
}

int SimRemoteService::ConnectionsRemoved() const
{
    const auto& r = impl_->recorder;
    return r.Read([&] { return r.CountEvents(SimRemoteEventKind::Removed); });
}

void SimRemoteService::ClearRecords()
{
    impl_->recorder.Clear();
}

// count is the total since the last ClearRecords, not the number of new requests: with 2 recorded,
// pass 3 to wait for one more. The other waits count the same way.
bool SimRemoteService::WaitForRequests(size_t count, int timeoutMs) const
{
    const auto& r = impl_->recorder;
    return r.WaitFor(timeoutMs, [&] { return r.requests_.size() >= count; });
}

bool SimRemoteService::WaitForConnections(int count, int timeoutMs) const
{
    const auto& r = impl_->recorder;
    return r.WaitFor(timeoutMs, [&] { return r.CountEvents(SimRemoteEventKind::Accepted) >= count; });
}

bool SimRemoteService::WaitForRemoved(int count, int timeoutMs) const
{
    const auto& r = impl_->recorder;
    return r.WaitFor(timeoutMs, [&] { return r.CountEvents(SimRemoteEventKind::Removed) >= count; });
}

bool SimRemoteService::WaitForKeepAlives(int count, int timeoutMs) const
{
    const auto& r = impl_->recorder;
    return r.WaitFor(timeoutMs, [&] { return r.TotalKeepAlives() >= count; });
}

bool SimRemoteService::WaitForReplies(size_t count, int timeoutMs) const
{
    const auto& r = impl_->recorder;
    return r.WaitFor(timeoutMs, [&] { return r.replies_.size() >= count; });
}

// Lets a handler report a fault in a payload whose frame was valid. The offset is -1 since there
// is no stream position, and the bytes are the payload alone.
void SimRemoteService::ReportViolation(const SimRemoteCall& call, const char* reason)
{
    impl_->recorder.Violation({call.connection, -1, call.payload, reason});
}

bool SimRemoteService::WaitForViolations(size_t count, int timeoutMs) const
{
    const auto& r = impl_->recorder;
    return r.WaitFor(timeoutMs, [&] { return r.violations_.size() >= count; });
}

} // namespace VexaSim
