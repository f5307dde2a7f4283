/*
 * Turns bytes arriving at a local server into recorded requests and scripted answers. The
 * ServerSocket calls Create for a new socket; the connection made there feeds its bytes to a frame
 * reader, which calls it back with keep-alives, frames and violations. A frame goes on to Answer,
 * which records it, asks a handler or the device count for a reply and lets at most one script
 * alter what is sent. All of that runs on the worker thread inside Run. Other threads reach it
 * through a command queue, through settings under configMutex, and through the recorder, whose
 * condition variable wakes the waiting methods.
 */
#include "sim/remote/SimulatedRemoteService.h"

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
#include "sim/remote/SimulatedRemoteFrameReader.h"

namespace VexaCore {

namespace {

using Clock = std::chrono::steady_clock;
using Bytes = std::vector<uint8_t>;

// "#" and three int32 fields: 1 + 3 * 4 = 13. NmrBytes is the last field, so it starts at offset
// 9.
constexpr size_t HeaderBytes = 13;

Bytes Int32Bytes(int32_t value)
{
    uint32_t bits = static_cast<uint32_t>(value);
    return {static_cast<uint8_t>(bits), static_cast<uint8_t>(bits >> 8),
            static_cast<uint8_t>(bits >> 16), static_cast<uint8_t>(bits >> 24)};
}

Bytes Frame(int classId, int methodId, const Bytes& payload)
{
    return SimulatedRemoteFrame(classId, methodId, payload.data(), payload.size());
}

} // namespace

// ---- recordings ----------------------------------------------------------------------------

class SimulatedRemoteRecorder
{
public:
    void Request(SimulatedRemoteRequest request)
    {
        Change([&] { requests_.push_back(std::move(request)); });
    }
    void KeepAlive(int connection)
    {
        Change([&] { ++keepAlives_[connection]; });
    }
    void Violation(SimulatedRemoteViolation violation)
    {
        Change([&] { violations_.push_back(std::move(violation)); });
    }
    // Extends the newest violation of this connection, searching from the back because other
    // connections may have recorded theirs since. After a Clear there may be none left, and the
    // bytes are then dropped.
    void ViolationBytes(int connection, const uint8_t* bytes, size_t count)
    {
        Change([&] {
            for (auto it = violations_.rbegin(); it != violations_.rend(); ++it) {
                if (it->connection == connection) {
                    it->bytes.insert(it->bytes.end(), bytes, bytes + count);
                    return;
                }
            }
        });
    }
    void Event(int connection, SimulatedRemoteEventKind kind)
    {
        Change([&] { events_.push_back({connection, kind, Clock::now()}); });
    }

    // Runs read under the lock and returns its result by value, since auto drops references:
    // callers get a copy that later recording cannot change.
    template <class Reader>
    auto Read(Reader read) const
    {
        std::lock_guard<std::mutex> hold(mutex_);
        return read();
    }

    // The condition is tested before the first wait and again on waking, so records already
    // present count at once. The result is the condition's last value, even at the timeout.
    template <class Ready>
    bool WaitFor(int timeoutMs, Ready ready) const
    {
        std::unique_lock<std::mutex> hold(mutex_);
        return changed_.wait_for(hold, std::chrono::milliseconds(timeoutMs), ready);
    }

    // Takes no lock, so it belongs inside Read or WaitFor; locking here would lock the same
    // non-recursive mutex twice. TotalKeepAlives follows the same rule.
    int CountEvents(SimulatedRemoteEventKind kind) const
    {
        return static_cast<int>(std::count_if(events_.begin(), events_.end(),
                                              [&](const auto& e) { return e.kind == kind; }));
    }
    int TotalKeepAlives() const
    {
        int total = 0;
        for (const auto& [connection, count] : keepAlives_)
            total += count;
        return total;
    }

    void Clear()
    {
        Change([&] {
            requests_.clear();
            keepAlives_.clear();
            violations_.clear();
            events_.clear();
        });
    }

    std::vector<SimulatedRemoteRequest> requests_;
    std::map<int, int> keepAlives_;
    std::vector<SimulatedRemoteViolation> violations_;
    std::vector<SimulatedRemoteEvent> events_;

private:
    template <class Edit>
    void Change(Edit edit)
    {
        {
            std::lock_guard<std::mutex> hold(mutex_);
            edit();
        }
        changed_.notify_all();
    }

    mutable std::mutex mutex_;
    mutable std::condition_variable changed_;
};

// ---- one connection ------------------------------------------------------------------------

class SimulatedRemoteConnection;

struct SimulatedRemoteService::Impl : public IAppServerFactory
{
    struct ScriptEntry
    {
        int methodId;
        SimulatedRemoteAction action;
        int remaining;   // negative: every request
    };
    struct Command
    {
        std::function<void()> run;
        std::shared_ptr<std::promise<void>> done;
    };

    Impl() : worker("SimulatedRemoteService", 100) {}

    IAppServer* Create(IVexaSocket* socket) override;

    void Run(int port, const std::shared_ptr<std::promise<int>>& started);
    void RunCommands();
    bool Queue(std::function<void()> run);

    void Answer(SimulatedRemoteConnection& connection, SimulatedRemoteRequest request);
    std::optional<SimulatedRemoteAction> TakeScript(int methodId);

    // Configuration, read by the thread for each request.
    mutable std::mutex configMutex;
    std::map<int, SimulatedRemoteHandler> handlers;
    std::deque<ScriptEntry> scripts;
    std::atomic<int> deviceCount{0};

    SimulatedRemoteRecorder recorder;

    // The thread and what only it touches.
    VexaWorker worker;
    std::atomic<int> port{0};
    ServerSocket* server = nullptr;
    std::vector<SimulatedRemoteConnection*> live;
    // Not reset by Run, so a restart continues the numbering and the records of both runs stay
    // apart.
    int nextConnection = 0;
    bool paused = false;

    std::mutex queueMutex;
    std::deque<Command> commands;
    // Guarded by queueMutex together with commands: true only while Run is still going to run what
    // is queued.
    bool accepting = false;
};

class SimulatedRemoteConnection : public IAppServer, public ISimulatedRemoteFrameSink
{
public:
    SimulatedRemoteConnection(SimulatedRemoteService::Impl& service, int id, VexaSocket* socket)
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
        // A reply is sent in the first cycle at or after its due time; those due in the same cycle
        // go out in the order they were added. Once closing_ is set they stay unsent.
        for (auto it = delayed_.begin(); it != delayed_.end();) {
            if (it->first <= now && !closing_) {
                Send(it->second);
                it = delayed_.erase(it);
            } else {
                ++it;
            }
        }
        if (closeDue_) {
            CloseNow();
            return;
        }
        if (socket_->PeerClosed() && socket_->IsConnected()) {
            service_.recorder.Event(id_, SimulatedRemoteEventKind::PeerClosed);
            CloseNow();
        }
    }

    void Shutdown() override
    {
        std::erase(service_.live, this);
        service_.recorder.Event(id_, SimulatedRemoteEventKind::Removed);
    }

    // Reads what is still waiting (recording it, answering nothing), then closes the socket.
    void CloseNow()
    {
        // Set before the socket is cycled, so frames read by that last cycle are recorded in
        // OnFrame and get no reply.
        closing_ = true;
        closeDue_ = false;
        if (!socket_->IsConnected())
            return;
        socket_->Cycle();
        socket_->Shutdown();
    }

    // Answer calls this from within a frame callback, where CloseNow would cycle the socket again
    // in the middle of its reading. closing_ is set at once, so later frames are recorded but not
    // answered.
    void CloseAfterCycle() { closeDue_ = true; closing_ = true; }

    void Send(const Bytes& bytes)
    {
        socket_->SendData(reinterpret_cast<const char*>(bytes.data()), static_cast<int>(bytes.size()));
    }

    void SendLater(Clock::time_point due, Bytes bytes) { delayed_.emplace_back(due, std::move(bytes)); }

    // ISimulatedRemoteFrameSink
    void OnKeepAlive() override { service_.recorder.KeepAlive(id_); }

    void OnFrame(int classId, int methodId, std::vector<uint8_t> payload, std::vector<uint8_t> raw) override
    {
        SimulatedRemoteRequest request;
        request.connection = id_;
        request.arrival = Clock::now();
        request.classId = classId;
        request.methodId = methodId;
        request.payload = std::move(payload);
        request.raw = std::move(raw);
        // handled keeps its default false here, even for method 214, because nothing is answered
        // any more.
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
    SimulatedRemoteService::Impl& service_;
    int id_;
    VexaSocket* socket_;   // the connection's (the ServerSocket owns it)
    SimulatedRemoteFrameReader reader_;
    std::vector<std::pair<Clock::time_point, Bytes>> delayed_;
    bool closing_ = false;
    bool closeDue_ = false;
};

IAppServer* SimulatedRemoteService::Impl::Create(IVexaSocket* socket)
{
    // The server hands every connection a VexaSocket.
    auto* connection = new SimulatedRemoteConnection(*this, ++nextConnection, static_cast<VexaSocket*>(socket));
    live.push_back(connection);
    recorder.Event(connection->Id(), SimulatedRemoteEventKind::Accepted);
    return connection;
}

std::optional<SimulatedRemoteAction> SimulatedRemoteService::Impl::TakeScript(int methodId)
{
    std::lock_guard<std::mutex> hold(configMutex);
    for (auto it = scripts.begin(); it != scripts.end(); ++it) {
        if (it->methodId != AnyMethod && it->methodId != methodId)
            continue;
        // Copied before the entry may be erased. With times 2, the first match leaves 1 and the
        // second reaches 0 and erases it. A negative count is not decremented, so the entry keeps
        // taking requests that later entries would match.
        SimulatedRemoteAction action = it->action;
        if (it->remaining > 0 && --it->remaining == 0)
            scripts.erase(it);
        return action;
    }
    return std::nullopt;
}

void SimulatedRemoteService::Impl::Answer(SimulatedRemoteConnection& connection, SimulatedRemoteRequest request)
{
    SimulatedRemoteHandler handler;
    {
        // The handler is copied out so that it runs without the lock: it may then call SetHandler
        // or Script, which take the same mutex.
        std::lock_guard<std::mutex> hold(configMutex);
        auto found = handlers.find(request.methodId);
        if (found != handlers.end())
            handler = found->second;
    }
    // Says that something was there to answer, not that a reply went out: a handler returning
    // std::nullopt or a NoReply script leaves it true.
    request.handled = handler || request.methodId == DeviceCountMethod;
    const int classId = request.classId;
    const int methodId = request.methodId;
    const auto arrival = request.arrival;
    const Bytes payload = request.payload;
    // Recorded before the handler runs and before any reply is sent, so a client that has its
    // answer can already find its request in the records.
    recorder.Request(std::move(request));

    std::optional<Bytes> reply;
    if (handler)
        reply = handler(SimulatedRemoteCall{connection.Id(), classId, methodId, payload});
    else if (methodId == DeviceCountMethod)
        reply = Int32Bytes(deviceCount.load());

    // Taken after the handler has run, so a script the handler adds can already act on this very
    // request. The handler runs whatever the script does with its reply.
    std::optional<SimulatedRemoteAction> script = TakeScript(methodId);
    if (!script) {
        if (reply)
            connection.Send(Frame(classId, methodId, *reply));
        return;
    }
    const Bytes body = reply.value_or(Bytes{});
    const Bytes frame = Frame(classId, methodId, body);
    using Kind = SimulatedRemoteAction::Kind;
    switch (script->GetKind()) {
    case Kind::NoReply:
        break;
    case Kind::Delay:
        // Counted from the arrival, so time spent in the handler is included: with 50 ms asked and
        // 20 ms used, about 30 ms remain.
        connection.SendLater(arrival + std::chrono::milliseconds(script->First()), frame);
        break;
    case Kind::WrongIds:
        connection.Send(Frame(script->First(), script->Second(), body));
        break;
    case Kind::Duplicate:
        connection.Send(frame);
        connection.Send(frame);
        break;
    case Kind::ShortPayload: {
        // Negative lengths become 0 and long ones the full body. Frame then counts just the kept
        // bytes: 2 of a 4-byte device count give a well-formed frame with NmrBytes 2.
        size_t keep = std::min(body.size(), static_cast<size_t>(std::max(0, script->First())));
        connection.Send(Frame(classId, methodId, Bytes(body.begin(), body.begin() + static_cast<long>(keep))));
        break;
    }
    case Kind::Prefix: {
        Bytes bytes = script->Bytes();
        bytes.insert(bytes.end(), frame.begin(), frame.end());
        connection.Send(bytes);
        break;
    }
    case Kind::CloseAfter: {
        // Cut from the whole frame, header included: a device-count reply has 13 + 4 + 2 = 19
        // bytes, so 5 sends "#" and the ClassID. With 0 or less nothing is sent before the close.
        size_t keep = std::min(frame.size(), static_cast<size_t>(std::max(0, script->First())));
        if (keep > 0)
            connection.Send(Bytes(frame.begin(), frame.begin() + static_cast<long>(keep)));
        connection.CloseAfterCycle();
        break;
    }
    case Kind::HeaderOnly: {
        Bytes header = SimulatedRemoteFrame(classId, methodId, nullptr, 0);
        // An empty frame is 15 bytes; cutting it to 13 drops the footer. The count is then
        // overwritten with First(), so the peer is told of payload bytes that do not follow.
        header.resize(HeaderBytes);
        Bytes count = Int32Bytes(script->First());
        std::copy(count.begin(), count.end(), header.begin() + 9);
        connection.Send(header);
        break;
    }
    case Kind::Raw:
        connection.Send(script->Bytes());
        break;
    }
}

// ---- the thread ------------------------------------------------------------------------------

void SimulatedRemoteService::Impl::Run(int listenPort, const std::shared_ptr<std::promise<int>>& started)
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
        accepting = true;
    }
    // Set after accepting, so a control called as soon as Start returns is queued rather than
    // refused.
    started->set_value(owned->GetPort());

    while (worker.ShouldRun()) {
        // Commands run even while paused; otherwise Resume would never be carried out and its
        // caller would wait for ever.
        RunCommands();
        if (!paused)
            owned->Cycle();
        worker.TimedWait(1);
    }

    {
        std::lock_guard<std::mutex> hold(queueMutex);
        accepting = false;
    }
    // A command may have been queued between the loop's last pass and accepting going false. It is
    // run here, while server is still valid, because its caller waits on the promise.
    RunCommands();
    server = nullptr;
    owned.reset();   // shuts every connection down: the clients see the service go
    live.clear();
}

void SimulatedRemoteService::Impl::RunCommands()
{
    std::deque<Command> due;
    {
        std::lock_guard<std::mutex> hold(queueMutex);
        // Swapped out so that the lock is not held while the commands run; commands queued
        // meanwhile wait for the next pass.
        due.swap(commands);
    }
    for (Command& command : due) {
        command.run();
        command.done->set_value();
    }
}

bool SimulatedRemoteService::Impl::Queue(std::function<void()> run)
{
    auto done = std::make_shared<std::promise<void>>();
    std::future<void> finished = done->get_future();
    {
        std::lock_guard<std::mutex> hold(queueMutex);
        // Checked under the same lock as the push, so a command is either refused or still picked
        // up by the last RunCommands.
        if (!accepting)
            return false;
        commands.push_back({std::move(run), done});
    }
    worker.Signal();
    finished.wait();
    return true;
}

// ---- the service -----------------------------------------------------------------------------

SimulatedRemoteService::SimulatedRemoteService() : impl_(std::make_unique<Impl>()) {}

SimulatedRemoteService::~SimulatedRemoteService()
{
    Stop();
}

bool SimulatedRemoteService::Start(int port)
{
    if (IsRunning())
        return true;
    auto started = std::make_shared<std::promise<int>>();
    std::future<int> bound = started->get_future();
    Impl* impl = impl_.get();
    if (!impl->worker.Start([impl, port, started] { impl->Run(port, started); }))
        return false;
    // Blocks until Run has reported the bound port or a failure, so Port() is already right when
    // Start returns, also for an ephemeral port.
    int result = bound.get();
    if (result <= 0) {
        impl->worker.Join();
        return false;
    }
    impl->port.store(result);
    return true;
}

int SimulatedRemoteService::Port() const
{
    return impl_->port.load();
}

bool SimulatedRemoteService::IsRunning() const
{
    return impl_->worker.ShouldRun() && !impl_->worker.HasStopped();
}

void SimulatedRemoteService::Stop()
{
    impl_->worker.Join();
}

void SimulatedRemoteService::SetDeviceCount(int count)
{
    impl_->deviceCount.store(count);
}

int SimulatedRemoteService::DeviceCount() const
{
    return impl_->deviceCount.load();
}

void SimulatedRemoteService::SetHandler(int methodId, SimulatedRemoteHandler handler)
{
    std::lock_guard<std::mutex> hold(impl_->configMutex);
    // Removing the handler for 214 brings the device-count answer back. A handler already copied
    // by Answer can still run once after this returns.
    if (handler)
        impl_->handlers[methodId] = std::move(handler);
    else
        impl_->handlers.erase(methodId);
}

void SimulatedRemoteService::Script(int methodId, SimulatedRemoteAction action, int times)
{
    // An entry with 0 must not be stored: TakeScript erases an entry only on counting down from
    // above 0, so it would act on every matching request.
    if (times == 0)
        return;
    std::lock_guard<std::mutex> hold(impl_->configMutex);
    impl_->scripts.push_back({methodId, std::move(action), times});
}

void SimulatedRemoteService::ClearScripts()
{
    std::lock_guard<std::mutex> hold(impl_->configMutex);
    impl_->scripts.clear();
}

void SimulatedRemoteService::SendRaw(const std::vector<uint8_t>& bytes)
{
    Impl* impl = impl_.get();
    // bytes can be captured by reference because Queue returns only after the command has run or
    // been refused.
    impl->Queue([impl, &bytes] {
        impl->server->SendData(reinterpret_cast<const char*>(bytes.data()), static_cast<int>(bytes.size()));
    });
}

void SimulatedRemoteService::DisconnectAll()
{
    Impl* impl = impl_.get();
    impl->Queue([impl] {
        // Walks a copy, since Shutdown erases a connection from live and that would invalidate the
        // loop's iterators.
        for (SimulatedRemoteConnection* connection : std::vector<SimulatedRemoteConnection*>(impl->live))
            connection->CloseNow();
    });
}

void SimulatedRemoteService::Pause()
{
    Impl* impl = impl_.get();
    // Run tests paused right after its commands, so once this returns the server is not cycled
    // again until Resume or a new Start.
    impl->Queue([impl] { impl->paused = true; });
}

void SimulatedRemoteService::Resume()
{
    Impl* impl = impl_.get();
    impl->Queue([impl] { impl->paused = false; });
}

std::vector<SimulatedRemoteRequest> SimulatedRemoteService::Requests() const
{
    const auto& r = impl_->recorder;
    return r.Read([&] { return r.requests_; });
}

std::vector<SimulatedRemoteRequest> SimulatedRemoteService::Unhandled() const
{
    const auto& r = impl_->recorder;
    return r.Read([&] {
        std::vector<SimulatedRemoteRequest> unhandled;
        for (const auto& request : r.requests_)
            if (!request.handled)
                unhandled.push_back(request);
        return unhandled;
    });
}

size_t SimulatedRemoteService::RequestCount() const
{
    const auto& r = impl_->recorder;
    return r.Read([&] { return r.requests_.size(); });
}

int SimulatedRemoteService::KeepAlives() const
{
    const auto& r = impl_->recorder;
    return r.Read([&] { return r.TotalKeepAlives(); });
}

int SimulatedRemoteService::KeepAlives(int connection) const
{
    const auto& r = impl_->recorder;
    return r.Read([&] {
        auto found = r.keepAlives_.find(connection);
        return found == r.keepAlives_.end() ? 0 : found->second;
    });
}

std::vector<SimulatedRemoteViolation> SimulatedRemoteService::Violations() const
{
    const auto& r = impl_->recorder;
    return r.Read([&] { return r.violations_; });
}

std::vector<SimulatedRemoteEvent> SimulatedRemoteService::Events() const
{
    const auto& r = impl_->recorder;
    return r.Read([&] { return r.events_; });
}

int SimulatedRemoteService::ConnectionsAccepted() const
{
    const auto& r = impl_->recorder;
    return r.Read([&] { return r.CountEvents(SimulatedRemoteEventKind::Accepted); });
}

int SimulatedRemoteService::ConnectionsRemoved() const
{
    const auto& r = impl_->recorder;
    return r.Read([&] { return r.CountEvents(SimulatedRemoteEventKind::Removed); });
}

void SimulatedRemoteService::ClearRecords()
{
    impl_->recorder.Clear();
}

// count is a total since the last ClearRecords, not a number of new requests: to wait for one
// more, pass RequestCount() + 1.
bool SimulatedRemoteService::WaitForRequests(size_t count, int timeoutMs) const
{
    const auto& r = impl_->recorder;
    return r.WaitFor(timeoutMs, [&] { return r.requests_.size() >= count; });
}

bool SimulatedRemoteService::WaitForConnections(int count, int timeoutMs) const
{
    const auto& r = impl_->recorder;
    return r.WaitFor(timeoutMs, [&] { return r.CountEvents(SimulatedRemoteEventKind::Accepted) >= count; });
}

// The Removed event comes from a connection's Shutdown, including those shut down when Run
// destroys the server, so closes caused by Stop count too.
bool SimulatedRemoteService::WaitForRemoved(int count, int timeoutMs) const
{
    const auto& r = impl_->recorder;
    return r.WaitFor(timeoutMs, [&] { return r.CountEvents(SimulatedRemoteEventKind::Removed) >= count; });
}

bool SimulatedRemoteService::WaitForKeepAlives(int count, int timeoutMs) const
{
    const auto& r = impl_->recorder;
    return r.WaitFor(timeoutMs, [&] { return r.TotalKeepAlives() >= count; });
}

bool SimulatedRemoteService::WaitForViolations(size_t count, int timeoutMs) const
{
    const auto& r = impl_->recorder;
    return r.WaitFor(timeoutMs, [&] { return r.violations_.size() >= count; });
}

} // namespace VexaCore
