/*
 * Checks the path a message takes from a processor through its classes to a method, and the way
 * callback lists run their entries. Services and classes are filled with pointers to locals of the
 * test, and the methods count their calls, so a test sees who was asked as well as what was
 * answered. The list tests read order, ownership and failures from outside: listeners write to one
 * shared vector, and a counter tracks the entries still alive.
 */
#include <gtest/gtest.h>

#include <stdexcept>
#include <string>
#include <vector>

#include "platform/PlatformClock.h"
#include "remote/message/BytesHandler.h"
#include "remote/message/BytesHandlerInfo.h"
#include "remote/message/StandardHandler.h"
#include "remote/message/StandardHandlerInfo.h"
#include "remote/message/VexaMessage0.h"
#include "remote/message/VexaMessageProcessor.h"
#include "remote/message/VexaMessageProcessorClass.h"
#include "support/common/ErrorReportProbe.h"
#include "support/common/RecordingLog.h"

using namespace VexaCore;
using VexaTest::RecordingLog;

namespace {

// Gives a fixed answer and ignores the message, so a result of true or false can be traced to the
// one method that was asked.
class Method : public IVexaMessageProcessorMethod
{
public:
    Method(int id, bool answer) : id_(id), answer_(answer) {}
    int ID() const override { return id_; }
    bool Process(const IVexaMessage*) override
    {
        ++calls;
        return answer_;
    }
    int calls = 0;

private:
    int id_;
    bool answer_;
};

// A served class as a host would derive it: it registers its methods while it sets up.
class ServedClass : public VexaMessageProcessorClass
{
public:
    ServedClass(int id, std::vector<Method*> methods) : VexaMessageProcessorClass(id, nullptr)
    {
        // Registration order matters: with two methods of the same id, the earlier one is expected
        // to answer. The methods are locals of the test, so the class must not delete them.
        for (Method* m : methods)
            AddMethod(m);
    }
};

class Service : public VexaMessageProcessor
{
public:
    explicit Service(std::vector<IVexaMessageProcessorClass*> classes)
    {
        // As with methods, the order decides between equal ids, and the classes stay owned by the
        // test.
        for (IVexaMessageProcessorClass* c : classes)
            AddClass(c);
    }
};

TEST(VexaMessageDispatchTest, TheFirstMatchingClassAndMethodAnswer)
{
    RecordingLog log;
    Method yes(214, true);
    Method shadowed(214, false);
    Method no(300, false);
    // The method for 300 comes first, so a call with 214 reaches the right one only if the id is
    // compared and not just the position.
    ServedClass first(1, {&no, &yes, &shadowed});
    Method other(214, true);
    ServedClass sameId(1, {&other});
    ServedClass second(2, {});
    Service service({&first, &sameId, &second});

    VexaMessage0 known(1, 214);
    EXPECT_TRUE(service.Process(&known));
    EXPECT_EQ(yes.calls, 1);
    EXPECT_EQ(shadowed.calls, 0);
    EXPECT_EQ(other.calls, 0);   // only the first class with the id is asked
    EXPECT_EQ(log.Lines(), std::vector<std::string>{"ProcessMessage: 214"});

    log.Clear();
    VexaMessage0 refusing(1, 300);
    // The refusal of the method comes back as the result, so false alone does not tell a refusal
    // from a message nobody serves; the call count does.
    EXPECT_FALSE(service.Process(&refusing));
    EXPECT_EQ(no.calls, 1);

    log.Clear();
    VexaMessage0 unknownMethod(1, 999);
    EXPECT_FALSE(service.Process(&unknownMethod));
    // The line appears although no method has id 999: finding the class is enough for it. With an
    // unknown class, below, the log stays empty.
    EXPECT_EQ(log.Lines(), std::vector<std::string>{"ProcessMessage: 999"});

    log.Clear();
    VexaMessage0 unknownClass(7, 214);
    EXPECT_FALSE(service.Process(&unknownClass));
    EXPECT_TRUE(log.Lines().empty());
    EXPECT_FALSE(service.Process(nullptr));
}

TEST(VexaMessageDispatchTest, TimeSinceLastMessageCountsFromTheLastProcess)
{
    int64_t nowNs = 1'000'000'000;
    // The lambda holds nowNs by reference, so adding to the variable moves the clock. The override
    // has to exist before the service, whose first count starts at construction.
    Platform::ScopedCounterOverride clock([&] { return nowNs; });
    Service service({});
    nowNs += 40'000'000;
    // No message has come yet, so the time runs from construction: 40,000,000 ns are 40 ms.
    EXPECT_EQ(service.TimeSinceLastMessage(), 40);
    VexaMessage0 message(3, 3);
    // The service has no classes and answers false, yet the count restarts: an unserved message
    // still counts as a message.
    EXPECT_FALSE(service.Process(&message));
    EXPECT_EQ(service.TimeSinceLastMessage(), 0);
    nowNs += 2'000'000'000;
    EXPECT_EQ(service.TimeSinceLastMessage(), 2000);
}

// Callback lists: the same rules for both shapes.
struct Listener
{
    std::vector<std::string>* calls;
    std::string name;
    bool throws = false;

    void OnValue(int value)
    {
        // Recorded before the throw, so a failing listener also shows up in the list of calls.
        calls->push_back(name + std::to_string(value));
        if (throws)
            throw std::runtime_error("listener failed");
    }
    void OnBytes(const char* bytes, int count)
    {
        calls->push_back(name + std::string(bytes, static_cast<size_t>(count)));
        if (throws)
            throw 42;   // not even a std::exception
    }
};

// Counts how many entries are still alive, so that the lists' deleting is visible here as
// well as to LeakSanitizer.
int liveEntries = 0;

template <class Base>
struct Counted : Base
{
    template <class... A>
    explicit Counted(A... a) : Base(a...)
    {
        ++liveEntries;
    }
    // The override compiles only if the base destructor is virtual, which the lists need in order
    // to delete entries through a base pointer.
    ~Counted() override { --liveEntries; }
};

TEST(VexaMessageDispatchTest, StandardHandlerRunsItsEntriesInOrder)
{
    std::vector<std::string> calls;
    Listener a{&calls, "a", true};
    Listener b{&calls, "b"};
    using Entry = StandardHandlerInfo<Listener, int>;
    {
        StandardHandler<int> list;
        list.Add(new Counted<Entry>(&a, &Listener::OnValue));
        // An entry without a listener takes a place in the list, hence the count of 3, but adds
        // nothing to the calls.
        list.Add(new Counted<Entry>(static_cast<Listener*>(nullptr), &Listener::OnValue));
        list.Add(new Counted<Entry>(&b, &Listener::OnValue));
        list.Add(nullptr);
        EXPECT_EQ(list.Count(), 3);

        list.Handle(1);
        list.Handle(2);
        // The first listener throws on value 1 and is still called for value 2: a failure does not
        // take an entry off the list.
        EXPECT_EQ(calls, (std::vector<std::string>{"a1", "b1", "a2", "b2"}));

        // Built from the same listener and method as the first entry, yet it matches nothing, so
        // equal contents do not make two entries the same. It lives on the stack, and a list that
        // deleted it would corrupt memory.
        Entry probe(&a, &Listener::OnValue);
        list.Remove(&probe);   // nothing matches, and the probe stays ours
        EXPECT_EQ(list.Count(), 3);
        EXPECT_EQ(liveEntries, 3);
    }
    // Leaving the scope destroyed the list, and with it the three entries it was given.
    EXPECT_EQ(liveEntries, 0);
}

TEST(VexaMessageDispatchTest, BytesHandlerRunsItsEntriesInOrder)
{
    std::vector<std::string> calls;
    Listener a{&calls, "a", true};
    Listener b{&calls, "b"};
    using Entry = BytesHandlerInfo<Listener>;
    {
        BytesHandler list;
        list.Add(new Counted<Entry>(&a, &Listener::OnBytes));
        list.Add(new Counted<Entry>(static_cast<Listener*>(nullptr), &Listener::OnBytes));
        list.Add(new Counted<Entry>(&b, &Listener::OnBytes));
        EXPECT_EQ(list.Count(), 3);

        list.Handle("xy", 2);
        list.Handle("z", 1);
        EXPECT_EQ(calls, (std::vector<std::string>{"axy", "bxy", "az", "bz"}));

        Entry probe(&b, &Listener::OnBytes);
        list.Remove(&probe);
        EXPECT_EQ(list.Count(), 3);
        EXPECT_EQ(liveEntries, 3);
    }
    EXPECT_EQ(liveEntries, 0);
}

// The catch-all boundary of both entry kinds: a throwing listener costs one error report per
// call, whatever it throws, and the listeners after it still run.
TEST(VexaMessageDispatchTest, AThrowingListenerIsReportedAndTheNextOneStillRuns)
{
    VexaTest::ErrorReportProbe reports;
    std::vector<std::string> calls;
    Listener failing{&calls, "a", true};
    Listener good{&calls, "b"};

    StandardHandler<int> values;
    values.Add(new StandardHandlerInfo<Listener, int>(&failing, &Listener::OnValue));
    values.Add(new StandardHandlerInfo<Listener, int>(&good, &Listener::OnValue));
    BytesHandler bytes;
    bytes.Add(new BytesHandlerInfo<Listener>(&failing, &Listener::OnBytes));
    bytes.Add(new BytesHandlerInfo<Listener>(&good, &Listener::OnBytes));

    values.Handle(1);
    values.Handle(2);
    bytes.Handle("z", 1);
    EXPECT_EQ(calls, (std::vector<std::string>{"a1", "b1", "a2", "b2", "az", "bz"}));
    EXPECT_EQ(reports.Count("StandardHandlerInfo-Handle"), 2);
    EXPECT_EQ(reports.Count("BytesHandlerInfo-Handle"), 1);
    // Two reports for the values and one for the bytes make 3, so the total rules out a report
    // under another name.
    EXPECT_EQ(reports.Total(), 3);
}

}   // namespace
