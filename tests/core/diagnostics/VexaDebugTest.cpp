/*
 * Checks the debug log, which hands a formatted text to up to four sinks: console, file, a plain
 * callback and a callback with a context. They are served in that order under one lock, which the
 * thread holding it may take again; with all of them off, a call returns without formatting or
 * locking. Several tests hold that lock on purpose by staying inside a callback while a second
 * thread tries to log or to change a setting. Tests that depend on file names or times replace the
 * wall clock.
 */
#include "core/diagnostics/VexaDebug.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <ctime>
#include <functional>
#include <future>
#include <latch>
#include <memory>
#include <mutex>
#include <regex>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "core/events/EventInfo.h"
#include "platform/PlatformClock.h"
#include "support/common/StdoutCapture.h"
#include "support/common/TempFolder.h"

using VexaCore::EventInfo;
using VexaCore::VexaDebug;
using VexaCore::Platform::ScopedWallClockOverride;
using VexaTest::ListFolder;
using VexaTest::ReadWholeFile;
using VexaTest::StdoutCapture;
using VexaTest::TempFolder;
using VexaTest::WriteWholeFile;

namespace {

using namespace std::chrono_literals;

// Accepts the hours 01 to 12 only, so 00 or 13 fails. A match is nine characters long, the length
// that is cut off wherever a file line is taken apart.
const std::regex kPrefix(R"(^(0[1-9]|1[0-2]):[0-5]\d:[0-5]\d $)");
const std::regex kFileName(R"(Debug_\d{8}_(0[1-9]|1[0-2])[0-5]\d[0-5]\d\.txt)");

// Milliseconds since the epoch of a local wall-clock time.
int64_t LocalMs(int year, int month, int day, int hour, int minute, int second)
{
    std::tm parts{};
    parts.tm_year = year - 1900;
    parts.tm_mon = month - 1;
    parts.tm_mday = day;
    parts.tm_hour = hour;
    parts.tm_min = minute;
    parts.tm_sec = second;
    // Lets mktime find out whether daylight saving applies, so that converting the result back
    // gives the same local hour.
    parts.tm_isdst = -1;
    // mktime counts seconds. The cast comes before the multiplication, so the product is formed in
    // 64 bits.
    return static_cast<int64_t>(std::mktime(&parts)) * 1000;
}

// The host callbacks. The plain one has no context, so it goes through one process-wide slot;
// the context one calls the std::function its context points at.
std::function<void(const char*)> g_plain;

// Does nothing while the slot is empty, because calling an empty std::function throws.
void PlainCallback(const char* text)
{
    if (g_plain)
        g_plain(text);
}

using ContextFunction = std::function<void(const char*)>;

// The context has to point at a living ContextFunction for as long as it is installed; the cast
// cannot check this.
void ContextCallback(void* context, const char* text)
{
    (*static_cast<ContextFunction*>(context))(text);
}

struct ChangeCounter
{
    void OnChanged() { ++fired; }
    int fired = 0;
};

class VexaDebugTest : public ::testing::Test
{
protected:
    // The lambda in the slot refers to locals of a test that has ended, so it must not be left for
    // the next one.
    void TearDown() override { g_plain = nullptr; }

    std::string Folder() const { return temp_.File("logs"); }

    // The path of the log's current file, "" while file writing is off.
    std::string OutputFile() const
    {
        char out[VexaDebug::kOutputFileLength];
        log_.GetOutputFile(out);
        return out;
    }

    void Subscribe()
    {
        log_.AllowFileWritingChanged()->Add(
            new EventInfo<ChangeCounter>(&changes_, &ChangeCounter::OnChanged));
    }

    // Destroyed in reverse order: first the log with its file and its subscription, then the
    // counter, and the folder last.
    TempFolder temp_;
    ChangeCounter changes_;   // outlives its subscription, which the log owns
    VexaDebug log_;
};

// Every file line is "hh:mm:ss " + text + CR LF; answers the texts, failing on any other shape.
std::vector<std::string> FileLines(const std::string& content)
{
    std::vector<std::string> texts;
    size_t at = 0;
    while (at < content.size()) {
        size_t end = content.find("\r\n", at);
        if (end == std::string::npos) {
            ADD_FAILURE() << "unterminated line: " << content.substr(at);
            break;
        }
        std::string line = content.substr(at, end - at);
        // The length is tested before the prefix is cut off, since substr(9) throws on a line of
        // fewer than nine characters.
        if (line.size() < 9 || !std::regex_match(line.substr(0, 9), kPrefix))
            ADD_FAILURE() << "no time prefix: " << line;
        else
            texts.push_back(line.substr(9));
        // Steps over both characters of the line end. A bare LF is left inside its text, because
        // only the pair ends a line.
        at = end + 2;
    }
    return texts;
}

// One logging call and what each sink should have got from it.
struct LayoutCase
{
    const char* name;
    std::function<void(const VexaDebug&)> call;
    std::string console;
    std::string fileText;   // behind the time prefix, for WriteLine; the whole addition for Write
    // True if the file text stands between a time prefix and CR LF, false if it was added as it
    // is.
    bool line;
    // The text both callbacks get, in exactly one call. Empty together with a false line means
    // that neither is called.
    std::string callbacks;
};

TEST_F(VexaDebugTest, EachSinkGetsItsOwnLayout)
{
    const std::string longText(1500, 'x');
    const std::string longMixed = [] {
        std::string text;
        for (int i = 0; i < 1500; ++i)
            text += static_cast<char>('a' + i % 26);
        return text;
    }();
    // The long line shows the limits side by side: of 1500 characters the console and the file get
    // 199, the callbacks 999.
    const LayoutCase cases[] = {
        {"line", [](const VexaDebug& l) { l.WriteLine("a%db", 1); }, "a1b\r\n", "a1b", true, "a1b"},
        {"write", [](const VexaDebug& l) { l.Write("a%db", 1); }, "a1b", "a1b", false, "a1b"},
        {"long line", [&](const VexaDebug& l) { l.WriteLine("%s", longMixed.c_str()); },
         longMixed.substr(0, 199) + "\r\n", longMixed.substr(0, 199), true, longMixed.substr(0, 999)},
        {"percent signs", [](const VexaDebug& l) { l.WriteLine("%s", "50%s%n"); }, "50%s%n\r\n",
         "50%s%n", true, "50%s%n"},
        {"null format", [](const VexaDebug& l) { l.WriteLine(nullptr); }, "", "", false, ""},
    };

    log_.SetDebugDir(Folder().c_str());
    log_.SetAllowFileWriting(true);
    log_.SetAllowConsoleWriting(true);
    std::vector<std::string> plain;
    std::vector<std::string> withContext;
    g_plain = [&](const char* text) { plain.push_back(text); };
    ContextFunction contextual = [&](const char* text) { withContext.push_back(text); };
    log_.SetDebugCallback(&PlainCallback);
    log_.SetDebugCallbackContext(&contextual, &ContextCallback);
    const std::string path = OutputFile();

    for (const LayoutCase& c : cases) {
        SCOPED_TRACE(c.name);
        plain.clear();
        withContext.clear();
        // The file grows from case to case, so what this case added is the part behind the old
        // size. Reading it while the log still has it open works because writes reach the file at
        // once.
        size_t fileBefore = ReadWholeFile(path).size();
        StdoutCapture capture;
        c.call(log_);
        // Stopped before the first check, so that a failure message is not swallowed by the
        // capture.
        std::string console = capture.Stop();
        std::string added = ReadWholeFile(path).substr(fileBefore);

        EXPECT_EQ(console, c.console);
        if (c.line) {
            ASSERT_GE(added.size(), 9u);
            EXPECT_TRUE(std::regex_match(added.substr(0, 9), kPrefix)) << added.substr(0, 9);
            EXPECT_EQ(added.substr(9), c.fileText + "\r\n");
        } else {
            EXPECT_EQ(added, c.fileText);
        }
        if (c.callbacks.empty() && !c.line) {
            EXPECT_TRUE(plain.empty());
            EXPECT_TRUE(withContext.empty());
        } else {
            EXPECT_EQ(plain, std::vector<std::string>{c.callbacks});
            EXPECT_EQ(withContext, std::vector<std::string>{c.callbacks});
        }
    }
}

TEST_F(VexaDebugTest, SinksAreServedConsoleFileThenPlainThenContextCallback)
{
    log_.SetDebugDir(Folder().c_str());
    log_.SetAllowFileWriting(true);
    log_.SetAllowConsoleWriting(true);
    const std::string path = OutputFile();
    StdoutCapture capture;
    std::string consoleSeenByPlain;
    std::string fileSeenByPlain;
    bool plainRan = false;
    bool plainRanBeforeContext = false;
    void* contextSeen = nullptr;
    // Runs inside WriteLine, so whatever it finds on the console and in the file was written
    // before the callback was called.
    g_plain = [&](const char* text) {
        // The second line also comes through here and would overwrite what the first one saw.
        if (std::string(text) != "order 7")
            return;
        consoleSeenByPlain = capture.Peek();
        fileSeenByPlain = ReadWholeFile(path);
        plainRan = true;
    };
    // Takes the value at the moment of the call, which is true only if the plain callback has
    // already run.
    ContextFunction contextual = [&](const char*) { plainRanBeforeContext = plainRan; };
    log_.SetDebugCallback(&PlainCallback);
    log_.SetDebugCallbackContext(&contextual, &ContextCallback);
    // A second context callback that records the context it is handed.
    struct Probe
    {
        // Stores the pointer in the very place it points at, so contextSeen ends up holding its
        // own address and any other context would leave it null.
        static void Record(void* context, const char*) { *static_cast<void**>(context) = context; }
    };

    log_.WriteLine("order %d", 7);
    log_.SetDebugCallbackContext(&contextSeen, &Probe::Record);
    log_.WriteLine("context");
    capture.Stop();

    EXPECT_EQ(consoleSeenByPlain, "order 7\r\n");
    EXPECT_EQ(FileLines(fileSeenByPlain), std::vector<std::string>{"order 7"});
    EXPECT_TRUE(plainRanBeforeContext);
    EXPECT_EQ(contextSeen, static_cast<void*>(&contextSeen));
}

TEST_F(VexaDebugTest, TimesUseTheTwelveHourClockWithoutAmOrPm)
{
    struct TimeCase
    {
        int hour, minute, second;
        const char* prefix;
        const char* fileName;
    };
    const TimeCase cases[] = {
        {13, 5, 6, "01:05:06 ", "Debug_20240309_010506.txt"},
        {0, 0, 0, "12:00:00 ", "Debug_20240309_120000.txt"},
        {12, 30, 59, "12:30:59 ", "Debug_20240309_123059.txt"},
        {23, 59, 59, "11:59:59 ", "Debug_20240309_115959.txt"},
    };
    std::atomic<int64_t> now{0};
    ScopedWallClockOverride clock([&now] { return now.load(); });
    log_.SetDebugDir(Folder().c_str());
    for (const TimeCase& c : cases) {
        SCOPED_TRACE(c.prefix);
        // Set before file writing goes on, because the file name is made at that moment.
        now = LocalMs(2024, 3, 9, c.hour, c.minute, c.second);
        // Turned on anew for each case, so each gets a file named after its own time: 13:05:06
        // becomes 010506, midnight becomes 120000 and 12:30:59 stays as it is.
        log_.SetAllowFileWriting(true);
        log_.WriteLine("t");
        EXPECT_EQ(OutputFile(), Folder() + "/" + c.fileName);
        log_.SetAllowFileWriting(false);
        EXPECT_EQ(ReadWholeFile(Folder() + "/" + c.fileName), std::string(c.prefix) + "t\r\n");
    }
}

TEST_F(VexaDebugTest, WithEverySinkOffNothingIsFormatted)
{
    // Formatting this argument would read an invalid address and crash.
    const char* invalid = reinterpret_cast<const char*>(static_cast<uintptr_t>(0x10));
    log_.WriteLine("%s", invalid);
    log_.Write("%s", invalid);

    // A sink that was on and is off again must count as off. If one were still counted, the line
    // below would format its argument and crash.
    log_.SetAllowConsoleWriting(true);
    log_.SetAllowConsoleWriting(false);
    log_.SetDebugCallback(&PlainCallback);
    log_.SetDebugCallback(nullptr);
    log_.WriteLine("%s", invalid);
}

TEST_F(VexaDebugTest, WithEverySinkOffALineTakesNoLock)
{
    log_.SetDebugDir(Folder().c_str());
    log_.SetAllowFileWriting(true);
    log_.SetAllowConsoleWriting(true);
    // A future that belongs to a promise never answers deferred, so this value would show that the
    // callback did not run.
    std::future_status otherThread = std::future_status::deferred;
    std::thread other;
    // Switches off all four sinks from inside the callback and then lets another thread log. If
    // that line needed the lock, it would wait for this callback to return while the callback
    // waits for it, and the wait would end in a timeout.
    g_plain = [&](const char*) {
        // This thread holds the log lock for as long as the callback runs.
        log_.SetDebugCallback(nullptr);
        log_.SetDebugCallbackContext(nullptr, nullptr);
        log_.SetAllowConsoleWriting(false);
        log_.SetAllowFileWriting(false);
        std::promise<void> done;
        std::future<void> finished = done.get_future();
        // The promise moves into the thread, which may outlive this callback's locals if the wait
        // runs out.
        other = std::thread([&, done = std::move(done)]() mutable {
            log_.WriteLine("from the other thread %d", 2);
            done.set_value();
        });
        // Ten seconds is an upper limit, not a delay: a line that takes no lock ends the wait at
        // once.
        otherThread = finished.wait_for(10s);
    };
    log_.SetDebugCallback(&PlainCallback);
    {
        StdoutCapture capture;
        // The console is still on when this line starts and is served before the callback, hence
        // the capture.
        log_.WriteLine("hold the lock");
    }
    // Joined only after WriteLine has returned and released the lock, so that even a blocked
    // thread could finish and the test would fail instead of hanging.
    other.join();
    EXPECT_EQ(otherThread, std::future_status::ready);
}

TEST_F(VexaDebugTest, FileWritingOpensOnceFiresOnChangesAndNamesEachNewFile)
{
    std::atomic<int64_t> now{LocalMs(2024, 3, 9, 14, 0, 0)};
    ScopedWallClockOverride clock([&now] { return now.load(); });
    Subscribe();
    log_.SetDebugDir(Folder().c_str());
    EXPECT_EQ(OutputFile(), "");

    log_.SetAllowFileWriting(true);
    // Moves the clock so that a needless reopening would show up as a second file,
    // Debug_20240309_020001.txt.
    now += 1000;
    log_.SetAllowFileWriting(true);   // no change: no event, no new file
    EXPECT_TRUE(log_.AllowFileWriting());
    EXPECT_EQ(changes_.fired, 1);
    const std::string first = OutputFile();
    EXPECT_EQ(first, Folder() + "/Debug_20240309_020000.txt");
    EXPECT_EQ(ListFolder(Folder()), std::vector<std::string>{"Debug_20240309_020000.txt"});
    log_.WriteLine("one");

    log_.SetAllowFileWriting(false);
    EXPECT_EQ(changes_.fired, 2);
    EXPECT_FALSE(log_.AllowFileWriting());
    EXPECT_EQ(OutputFile(), "");
    log_.WriteLine("missed");
    log_.SetAllowFileWriting(false);
    EXPECT_EQ(changes_.fired, 2);

    // The clock now stands at 14:00:02, which gives the 020002 in the next name.
    now += 1000;
    log_.SetAllowFileWriting(true);
    EXPECT_EQ(changes_.fired, 3);
    const std::string second = OutputFile();
    EXPECT_EQ(second, Folder() + "/Debug_20240309_020002.txt");
    log_.WriteLine("two");
    log_.Shutdown();   // closes the file; the flag stays
    // The flag is still on but no file is open, so this line is found in neither file.
    log_.WriteLine("after shutdown");
    EXPECT_TRUE(log_.AllowFileWriting());

    EXPECT_EQ(FileLines(ReadWholeFile(first)), std::vector<std::string>{"one"});
    EXPECT_EQ(FileLines(ReadWholeFile(second)), std::vector<std::string>{"two"});
}

TEST_F(VexaDebugTest, ATurnOnWithinTheSameSecondReplacesTheFile)
{
    // Both turn-ons fall into one second and so get the same name. The second one empties the file
    // instead of appending, which is why only its own line is left.
    ScopedWallClockOverride clock([] { return LocalMs(2024, 3, 9, 14, 0, 0); });
    log_.SetDebugDir(Folder().c_str());
    log_.SetAllowFileWriting(true);
    log_.WriteLine("first");
    log_.SetAllowFileWriting(false);
    log_.SetAllowFileWriting(true);
    log_.WriteLine("second");
    log_.SetAllowFileWriting(false);
    EXPECT_EQ(ListFolder(Folder()), std::vector<std::string>{"Debug_20240309_020000.txt"});
    EXPECT_EQ(FileLines(ReadWholeFile(Folder() + "/Debug_20240309_020000.txt")),
              std::vector<std::string>{"second"});
}

TEST_F(VexaDebugTest, OnlyTheFirstFolderCountsAndIsCutTo199Characters)
{
    std::string folder = temp_.Path() + "/";
    // Fills one folder name up to a path of 250 characters; a single name may not be longer than
    // 255.
    folder += std::string(250 - folder.size(), 'f');
    ASSERT_EQ(folder.size(), 250u);
    log_.SetDebugDir(folder.c_str());
    // Has no effect, since a folder is already set.
    log_.SetDebugDir(Folder().c_str());
    log_.SetAllowFileWriting(true);
    log_.WriteLine("kept");

    const std::string cut = folder.substr(0, 199);
    const std::string path = OutputFile();
    // The cut applies to the folder alone: its 199 characters are followed by a slash and the
    // complete file name.
    EXPECT_EQ(path.substr(0, cut.size() + 7), cut + "/Debug_");
    EXPECT_TRUE(std::regex_match(path.substr(cut.size() + 1), kFileName)) << path;
    EXPECT_EQ(FileLines(ReadWholeFile(path)), std::vector<std::string>{"kept"});
    // A single entry, so neither the uncut folder nor the second one was made.
    EXPECT_EQ(ListFolder(temp_.Path()), std::vector<std::string>{cut.substr(temp_.Path().size() + 1)});
}

TEST_F(VexaDebugTest, AFolderThatCannotBeMadeLeavesTheFileClosedAndTheRestWorking)
{
    const std::string blocker = temp_.File("a-file");
    ASSERT_TRUE(WriteWholeFile(blocker, "x"));
    Subscribe();
    std::vector<std::string> plain;
    g_plain = [&](const char* text) { plain.push_back(text); };
    log_.SetDebugCallback(&PlainCallback);
    log_.SetDebugDir((blocker + "/logs").c_str());

    log_.SetAllowFileWriting(true);
    log_.WriteLine("still %s", "heard");

    // The flag and the event follow the request, not the success of the open.
    EXPECT_TRUE(log_.AllowFileWriting());
    EXPECT_EQ(changes_.fired, 1);
    EXPECT_EQ(plain, std::vector<std::string>{"still heard"});
    EXPECT_EQ(ReadWholeFile(blocker), "x");
    EXPECT_EQ(temp_.Entries(), std::vector<std::string>{"a-file"});
}

TEST_F(VexaDebugTest, WithoutAFolderTheFileGoesToTheRoot)
{
    // With no folder set, the path is just a slash and the file name. It is reported whether or
    // not the user may write there.
    log_.SetAllowFileWriting(true);
    // Read while file writing is on, because turning it off empties the path.
    const std::string path = OutputFile();
    log_.SetAllowFileWriting(false);
    std::remove(path.c_str());   // the tests may run as root, and then the file exists
    EXPECT_EQ(path.substr(0, 7), "/Debug_");
    EXPECT_TRUE(std::regex_match(path.substr(1), kFileName)) << path;
}

TEST_F(VexaDebugTest, ImageAndConsoleFlagsAreKeptAndReported)
{
    EXPECT_FALSE(log_.AllowImageWriting());
    EXPECT_FALSE(log_.AllowConsoleWriting());
    EXPECT_FALSE(log_.AllowFileWriting());
    log_.SetAllowImageWriting(true);
    log_.SetAllowConsoleWriting(true);
    EXPECT_TRUE(log_.AllowImageWriting());
    EXPECT_TRUE(log_.AllowConsoleWriting());
}

TEST_F(VexaDebugTest, TurningFileWritingOnWaitsForALineInsideACallback)
{
    log_.SetDebugDir(Folder().c_str());
    std::promise<void> switchedPromise;
    std::future<void> switched = switchedPromise.get_future();
    std::future_status whileHeld = std::future_status::deferred;
    std::thread switcher;
    // The log lock is held until this callback returns, so the switch cannot finish during the
    // wait. For the same reason the join comes after WriteLine: inside the callback it would never
    // end.
    g_plain = [&](const char*) {
        switcher = std::thread([&] {
            log_.SetAllowFileWriting(true);
            switchedPromise.set_value();
        });
        // A short wait that can only miss a fault: the switch must not get through meanwhile.
        whileHeld = switched.wait_for(100ms);
    };
    log_.SetDebugCallback(&PlainCallback);
    log_.WriteLine("holding");
    switcher.join();
    EXPECT_EQ(whileHeld, std::future_status::timeout);
    EXPECT_TRUE(log_.AllowFileWriting());
}

TEST_F(VexaDebugTest, ASubscriberOfTheFileEventMayWaitForAThreadThatLogs)
{
    struct Waiter
    {
        // Runs on the thread that is turning file writing on. If the event were fired with the log
        // lock held, the worker's line would block on that lock and the wait would time out.
        void OnChanged()
        {
            std::promise<void> done;
            std::future<void> finished = done.get_future();
            worker = std::thread([this, done = std::move(done)]() mutable {
                log->WriteLine("logged while the event fires");
                done.set_value();
            });
            status = finished.wait_for(10s);
        }
        VexaDebug* log = nullptr;
        std::thread worker;
        std::future_status status = std::future_status::deferred;
    };
    Waiter waiter;
    waiter.log = &log_;
    std::vector<std::string> plain;
    g_plain = [&](const char* text) { plain.push_back(text); };
    // Gives the worker's line a sink besides the file, and a place where the test can see that it
    // arrived.
    log_.SetDebugCallback(&PlainCallback);
    int id = log_.AllowFileWritingChanged()->Add(new EventInfo<Waiter>(&waiter, &Waiter::OnChanged));
    log_.SetDebugDir(Folder().c_str());

    log_.SetAllowFileWriting(true);
    waiter.worker.join();
    // The waiter is a local and is destroyed before the log, so its subscription has to go first.
    log_.AllowFileWritingChanged()->Remove(id);

    EXPECT_EQ(waiter.status, std::future_status::ready);
    EXPECT_EQ(plain, std::vector<std::string>{"logged while the event fires"});
}

TEST_F(VexaDebugTest, TogglingTheFileWhileThreadsLogKeepsEveryLineWhole)
{
    log_.SetDebugDir(Folder().c_str());
    constexpr int Writers = 2;
    constexpr int LinesEach = 10000;
    constexpr int Toggles = 200;
    // Counts both writers and the switching thread, so none starts before all three are ready.
    std::latch start(Writers + 1);
    std::atomic<int> logged{0};
    std::atomic<int> toggles{0};
    std::atomic<int> writersDone{0};
    std::vector<std::thread> threads;
    // A fixed amount of work, whatever the scheduling: each writer logs its lines and ends. The
    // writers keep pace with the switches (line i waits for switch i / 50), so every turn-on,
    // the last one included, falls among their lines.
    for (int t = 0; t < Writers; ++t)
        threads.emplace_back([&, t] {
            start.arrive_and_wait();
            for (int i = 0; i < LinesEach; ++i) {
                while (toggles.load() < Toggles && i >= toggles.load() * (LinesEach / Toggles))
                    std::this_thread::yield();
                log_.WriteLine("writer %d line %d of the toggling test", t, i);
                // Counted only after WriteLine has returned, so a counted line has already been
                // through the sinks.
                ++logged;
            }
            ++writersDone;
        });
    threads.emplace_back([&] {
        start.arrive_and_wait();
        // Each turn-on lasts until the writers have logged 50 more lines.
        for (int i = 0; i < Toggles; ++i) {
            // An even i turns the file on and an odd one turns it off, so the last switch, number
            // 199, leaves it off and the file closed before it is read.
            log_.SetAllowFileWriting(i % 2 == 0);
            // Taken after the switch. Each writer may have one line that was logged before the
            // switch but is not counted yet, so up to two of the next 50 may have missed the file.
            int from = logged.load();
            // Comes after from is read, and that order keeps the loop below from hanging. With i
            // switches counted, the writers together stop at 100 * i lines, so from is at most
            // that; this step lets them log up to 100 more, enough for the 50 awaited.
            ++toggles;
            while (i % 2 == 0 && logged.load() < from + 50 && writersDone.load() < Writers)
                std::this_thread::yield();
        }
    });
    for (std::thread& thread : threads)
        thread.join();

    const std::regex whole(R"(writer [01] line \d+ of the toggling test)");
    size_t lines = 0;
    // Turn-ons within one second share a name, and the later one replaces the file. How many lines
    // survive depends on timing, so their shape is checked and not their number.
    for (const std::string& name : ListFolder(Folder())) {
        SCOPED_TRACE(name);
        for (const std::string& text : FileLines(ReadWholeFile(Folder() + "/" + name))) {
            EXPECT_TRUE(std::regex_match(text, whole)) << text;
            ++lines;
        }
    }
    // The last file of each name holds the lines of its turn-on (at least 48 of the 50).
    EXPECT_GT(lines, 0u);
}

TEST_F(VexaDebugTest, ThreadsNeverInterleaveAndCallbacksRunOneAtATime)
{
    constexpr int Threads = 8;
    constexpr int Lines = 1000;
    log_.SetDebugDir(Folder().c_str());
    log_.SetAllowFileWriting(true);
    std::atomic<int> inside{0};
    std::atomic<int> mostInside{0};
    std::vector<std::string> received;   // guarded by the log lock, which serialises callbacks
    g_plain = [&](const char* text) {
        // Reaches 2 if a second callback starts before the first has left.
        int now = ++inside;
        int seen = mostInside.load();
        // Raises the maximum without losing another thread's higher value: a failed exchange loads
        // the current one into seen, and the loop ends once seen is no longer below now.
        while (now > seen && !mostInside.compare_exchange_weak(seen, now)) {
        }
        received.push_back(text);
        --inside;
    };
    log_.SetDebugCallback(&PlainCallback);

    std::latch start(Threads);
    std::vector<std::thread> threads;
    for (int t = 0; t < Threads; ++t)
        threads.emplace_back([&, t] {
            start.arrive_and_wait();
            for (int i = 0; i < Lines; ++i)
                log_.WriteLine("thread %d line %d", t, i);
        });
    for (std::thread& thread : threads)
        thread.join();
    const std::string path = OutputFile();
    log_.SetAllowFileWriting(false);

    EXPECT_EQ(mostInside.load(), 1);
    // All 8 * 1000 lines differ, so the set holds 8000 entries and a lost or doubled line can be
    // noticed.
    std::set<std::string> expected;
    for (int t = 0; t < Threads; ++t)
        for (int i = 0; i < Lines; ++i)
            expected.insert("thread " + std::to_string(t) + " line " + std::to_string(i));
    std::vector<std::string> inFile = FileLines(ReadWholeFile(path));
    // Size and set are both needed: the set alone would hide a line written twice, and the size
    // alone would miss a garbled one.
    EXPECT_EQ(inFile.size(), expected.size());
    EXPECT_EQ(std::set<std::string>(inFile.begin(), inFile.end()), expected);
    EXPECT_EQ(received.size(), expected.size());
    EXPECT_EQ(std::set<std::string>(received.begin(), received.end()), expected);
}

TEST_F(VexaDebugTest, ACallbackThatLogsReentersAndTheOuterLineStaysIntact)
{
    log_.SetDebugDir(Folder().c_str());
    log_.SetAllowFileWriting(true);
    std::vector<std::string> plain;
    std::vector<std::string> withContext;
    // Runs with the log lock held by this same thread, so the inner WriteLine would block forever
    // if the lock could not be taken again.
    g_plain = [&](const char* text) {
        plain.push_back(text);
        // Only the outer line logs again. Without this condition the inner line would call back
        // and log without end.
        if (std::string(text) == "outer")
            log_.WriteLine("inner %d", 1);
    };
    ContextFunction contextual = [&](const char* text) { withContext.push_back(text); };
    log_.SetDebugCallback(&PlainCallback);
    log_.SetDebugCallbackContext(&contextual, &ContextCallback);

    log_.WriteLine("outer");

    // The inner line passes through all its sinks while the outer one is between its two
    // callbacks. The plain callback therefore sees outer first and the context callback sees it
    // last, still unchanged although another text was formatted in between.
    EXPECT_EQ(plain, (std::vector<std::string>{"outer", "inner 1"}));
    EXPECT_EQ(withContext, (std::vector<std::string>{"inner 1", "outer"}));
    // The file is served before the callbacks, so outer was already written when the inner line
    // began.
    EXPECT_EQ(FileLines(ReadWholeFile(OutputFile())), (std::vector<std::string>{"outer", "inner 1"}));
}

TEST_F(VexaDebugTest, ChangingTheContextCallbackWaitsForALineInsideIt)
{
    // The host frees its context once the callback is switched off; no line may still use it.
    auto context = std::make_unique<ContextFunction>();
    std::promise<void> offPromise;
    std::future<void> off = offPromise.get_future();
    std::future_status whileInside = std::future_status::deferred;
    std::thread switcher;
    *context = [&](const char*) {
        // The switch needs the lock that the running line holds, so it can get through only after
        // this callback has returned.
        switcher = std::thread([&] {
            log_.SetDebugCallbackContext(nullptr, nullptr);
            offPromise.set_value();
        });
        whileInside = off.wait_for(100ms);   // can only miss a fault
    };
    log_.SetDebugCallbackContext(context.get(), &ContextCallback);
    log_.WriteLine("in use");
    switcher.join();
    // Freed only after the join, when the switch is known to have gone through.
    context.reset();
    EXPECT_EQ(whileInside, std::future_status::timeout);
    // A callback that was still installed would now be called with a context that no longer
    // exists.
    log_.WriteLine("nobody listens");
}

} // namespace
