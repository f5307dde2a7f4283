/*
 * Runs the download step of an exposure control against fake hardware and checks how it splits an
 * image into bus reads, reports its percentage, times out, aborts and cleans up. In the usual case
 * Prepare makes the control, starts an exposure and sends its read request; the test then decides
 * what the parallel bus returns and calls DownloadExposure. What happened is read back from the
 * journal of device calls, the log, the recorded percentages and a clock that the code's own
 * sleeps move forward, so a 30 second time-out needs no real waiting.
 */
#include "exposure/fx2/ExposureControlBase.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "device/usb/BulkTimingTrace.h"
#include "exposure/buffers/ImageBufferAllocator.h"
#include "exposure/records/IExposureResult.h"
#include "support/common/ErrorReportProbe.h"
#include "support/common/EventRecorder.h"
#include "support/exposure/Fx2ExposureFixture.h"

using namespace VexaTest;
using VexaCore::VexaCameraType;

namespace {

constexpr VexaCameraType Vym = VexaCameraType::CameraTypeVym;
constexpr VexaCameraType Zelk = VexaCameraType::CameraTypeZelk;
constexpr VexaCameraType Brivo = VexaCameraType::CameraTypeBrivo;

}   // namespace

class DownloadLoop : public Fx2ExposureFixture
{
protected:
    void TearDown() override
    {
        percents.reset();   // it listens to the control
        Fx2ExposureFixture::TearDown();
    }

    // An exposure of the whole width x height sensor at bin 1 (2 bytes a pixel), its read
    // request sent as awaiting a trigger when asked.
    void Prepare(VexaCameraType type, int width, int height, bool awaitingTrigger = false)
    {
        // A table test calls Prepare once per row and Make replaces the control, so the recorder
        // has to let go of the old one first.
        percents.reset();
        details.SetWidthAndHeight(width, height);
        Make(type);
        fields = ExposureFields::Whole(width, height);
        Control().InitExposure(&fields, 0.1f);
        Control().SendReadCCD(0.1f, false, &fields, awaitingTrigger);
        // Attached after the set-up, so it adds to seen what the download raises. The handler
        // reads the percentage at the moment of the event, which makes seen the order of values a
        // listener would get.
        percents = std::make_unique<EventRecorder>(Control().DownloadPercentChanged(), [this] {
            seen.push_back(Control().GetDownloadPercent());
        });
        journal.Clear();
        log.Clear();
        clock->ClearSleeps();
    }

    // The parallel bus answers each read with script(read number from 1): true serves the
    // read with zeros, false fails it.
    void ServeByScript(std::function<bool(int read)> script)
    {
        // The callback outlives this function and may be copied, so the read number lives behind a
        // shared pointer instead of in a local.
        auto reads = std::make_shared<int>(0);
        par.SetFrameSource([reads, script](unsigned char* buffer, unsigned int count) {
            if (!script(++*reads))
                return false;
            // The bus counts 16-bit words: a read of 5,000,000 bytes arrives here as a count of
            // 2,500,000.
            std::memset(buffer, 0, 2 * static_cast<size_t>(count));
            return true;
        });
    }

    // Compares the whole call with its arguments, so a search for Par.SetTimeout(2) is not met by
    // Par.SetTimeout(2000).
    bool Journaled(const std::string& call) const
    {
        const std::vector<std::string> traffic = Traffic();
        return std::find(traffic.begin(), traffic.end(), call) != traffic.end();
    }

    ExposureFields fields;
    std::vector<int> seen;
    std::unique_ptr<EventRecorder> percents;
};

TEST_F(DownloadLoop, ReadsInTheLargestChunksAndFiresEachNewPercentage)
{
    struct Row
    {
        const char* name;
        VexaCameraType type;
        int width;
        int height;
        std::vector<int> chunks;   // empty: every chunk is firstChunk
        int firstChunk;
        size_t chunkCount;
        std::vector<int> events;   // empty: 100 rising events ending at 100
    };
    // clang-format off
    const Row rows[] = {
        {"12 MB on Zelk in three reads", Zelk, 3000, 2000, {5000000, 5000000, 2000000}, 0, 3,
         {41, 83, 100}},
        {"12 MB on Vym in reads of 100,000 bytes", Vym, 3000, 2000, {}, 100000, 120, {}},
        // (all - still) x 100 passes 32 bits after 21,474,836 bytes.
        {"30 MB rises to 100 without overflowing", Zelk, 5000, 3000, {}, 5000000, 6,
         {16, 33, 50, 66, 83, 100}},
    };
    // clang-format on
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        seen.clear();
        Prepare(row.type, row.width, row.height);
        ServeZeros(int64_t{2} * row.width * row.height);

        EXPECT_TRUE(Control().DownloadExposure(&info)->Success());

        const std::vector<int> chunks = ChunksAsked();
        // Checked apart from the sizes, because all_of below is also true for an empty list.
        EXPECT_EQ(chunks.size(), row.chunkCount);
        if (!row.chunks.empty()) {
            EXPECT_EQ(chunks, row.chunks);
        } else {
            EXPECT_TRUE(std::all_of(chunks.begin(), chunks.end(),
                                    [&](int n) { return n == row.firstChunk; }));
        }
        EXPECT_EQ(ChunksGot(), chunks);
        // The percentage is cut to a whole number and an event comes when it changes: 5,000,000 of
        // 12,000,000 bytes is 41.7 and gives 41. With reads of 100,000 bytes a step is 0.83, so
        // the first read stays at 0 without an event and the 120 reads give 100 events.
        if (!row.events.empty()) {
            EXPECT_EQ(seen, row.events);
        } else {
            ASSERT_EQ(seen.size(), 100u);
            EXPECT_TRUE(std::is_sorted(seen.begin(), seen.end()));
            EXPECT_EQ(seen.front(), 1);
            EXPECT_EQ(seen.back(), 100);
        }
        EXPECT_EQ(Control().GetDownloadPercent(), 100);
        // The loop sleeps after a failed read, and here none fails.
        EXPECT_TRUE(clock->Sleeps().empty());
    }
}

TEST_F(DownloadLoop, TheNextDownloadStartsItsPercentageAtZeroWithOneEvent)
{
    Prepare(Zelk, 1000, 800);
    ServeZeros(1600000);
    Control().DownloadExposure(&info);
    ASSERT_EQ(seen, std::vector<int>{100});

    Control().InitExposure(&fields, 0.1f);
    bool first = true;
    par.SetFrameSource([&](unsigned char* buffer, unsigned int count) {
        // The first read takes the whole image; the later ones belong to the drain, which ends
        // when a read fails.
        if (!first)
            return false;
        first = false;
        EXPECT_EQ(Control().GetDownloadPercent(), 0) << "reset before the first read";
        std::memset(buffer, 0, 2 * static_cast<size_t>(count));
        return true;
    });
    Control().DownloadExposure(&info);
    EXPECT_EQ(seen, (std::vector<int>{100, 0, 100}));
}

TEST_F(DownloadLoop, SilenceEndsTheDownloadAfterTheTimeOutYetCleansUpAndDrains)
{
    struct Row
    {
        const char* name;
        VexaCameraType type;
        int width;
        int height;
        int64_t served;   // bytes the camera sends
        // 602 reads with 601 sleeps of 50 ms between them make 30,050 ms, the first step past
        // 30,000. The Zelk row adds its two good reads of 5,000,000 bytes to reach 604, and Brivo
        // gives up past 10,000 ms, after 201 sleeps.
        size_t imageReads;
        size_t sleeps;
        int percent;
        // Seen by the short bus time-out of 2 that the drain sets; Brivo has no drain, and its row
        // expects no such call.
        bool drains;
    };
    // clang-format off
    const Row rows[] = {
        {"Vym, nothing arrives", Vym, 1000, 800, 0, 602, 601, 0, true},
        {"Zelk stops after 10 of 12 MB", Zelk, 3000, 2000, 10000000, 604, 601, 83, true},
        {"Brivo, nothing after its probe word", Brivo, 1000, 800, 2, 202, 201, 0, false},
    };
    // clang-format on
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        Prepare(row.type, row.width, row.height, true);
        // With the adjustment allowed, a count of zero below shows that the failed download left
        // the step out, not that the setting turned it off.
        blackLevel.SetAllowAdjustment(true);
        ServeZeros(row.served);

        const VexaCore::IExposureResult* result = Control().DownloadExposure(&info);

        EXPECT_FALSE(result->Success());
        // ChunksAsked leaves out the Brivo probe word and the 64-word reads of the drain.
        EXPECT_EQ(ChunksAsked().size(), row.imageReads);
        EXPECT_EQ(clock->Sleeps().size(), row.sleeps);
        EXPECT_TRUE(std::all_of(clock->Sleeps().begin(), clock->Sleeps().end(),
                                [](int ms) { return ms == 50; }));
        EXPECT_EQ(Control().GetDownloadPercent(), row.percent);
        EXPECT_TRUE(Journaled("FX2.SetBitDirection(6, 0)")) << "the trigger clean-up ran";
        EXPECT_EQ(Journaled("Par.SetTimeout(2)"), row.drains);
        EXPECT_TRUE(Journaled("Par.SetTimeout(2000)"));
        EXPECT_EQ(journal.Count("ADC.GetPreviewOffsetAdjustment"), 0u) << "no finishing step";
        EXPECT_TRUE(log.Contains("DownloadExposure-End "));
    }
}

TEST_F(DownloadLoop, DataJustBeforeTheTimeOutStartTheCountAgain)
{
    // The three reads that succeed carry 5, 5 and 2 MB; the 2 x 599 failures between them give
    // 1198 sleeps. A limit on the total silence would end this download at about 30 s.
    Prepare(Zelk, 3000, 2000);
    // 599 failed reads take 29,950 ms; then data. Twice: 59,900 ms of silence in all.
    ServeByScript([](int read) { return read == 1 || read == 601 || read == 1201; });

    EXPECT_TRUE(Control().DownloadExposure(&info)->Success());

    EXPECT_EQ(ChunksGot().size(), 1201u);
    EXPECT_EQ(clock->Sleeps().size(), 1198u);
    EXPECT_EQ(clock->NowMs() - SleepDrivenClock::BaseMs, 59900);
}

TEST_F(DownloadLoop, AnAbortBetweenChunksReturnsAtOnceWithoutCleanUpOrDrain)
{
    Prepare(Zelk, 3000, 2000, true);
    ServeZeros(12000000);
    // The abort comes in the middle of the first read, which still completes and counts: 5 of 12
    // MB gives 41. The loop notices it before asking for a second chunk.
    par.Script().OnCall("In", [this](FakeCall&) { info.Abort(); });

    const VexaCore::IExposureResult* result = Control().DownloadExposure(&info);

    EXPECT_FALSE(result->Success());
    EXPECT_EQ(ChunksAsked(), std::vector<int>{5000000});
    // The read was awaiting a trigger, yet this list is complete: no release of the trigger and no
    // change of the bus time-out follow.
    EXPECT_EQ(Traffic({"Platform"}), std::vector<std::string>{"Par.In(2500000)"});
    EXPECT_FALSE(log.Contains("DownloadExposure-End"));
    EXPECT_EQ(Control().GetDownloadPercent(), 41);
}

TEST_F(DownloadLoop, AFailedBrivoProbeReadsNoImageButCleansUp)
{
    Prepare(Brivo, 1000, 800, true);
    ServeZeros(1600002);
    par.Script().FailNext("In");

    EXPECT_FALSE(Control().DownloadExposure(&info)->Success());

    EXPECT_TRUE(ChunksAsked().empty());
    EXPECT_EQ(Traffic({"Platform"}),
              (std::vector<std::string>{"FX2.GetBit(4)", "Par.In(1)", "FX2.SetBitDirection(6, 0)",
                                        "Command.SendCommandBytePoll(61, 0, 79, 10, 1, 20)",
                                        "Par.SetTimeout(2000)"}));
}

TEST_F(DownloadLoop, AnExceptionIsReportedOnceAndTheResultComesBack)
{
    ErrorReportProbe reports;
    Prepare(Zelk, 1000, 800);
    par.Script().OnCall("In", [](FakeCall&) { throw std::runtime_error("bus gone"); });

    const VexaCore::IExposureResult* result = Control().DownloadExposure(&info);

    EXPECT_EQ(reports.Count("ExposureControlBase::DownloadExposure"), 1);
    EXPECT_EQ(reports.Total(), 1);
    EXPECT_NE(result, nullptr);
    EXPECT_FALSE(result->Success());
    EXPECT_FALSE(VexaCore::BulkTimingTrace.load()) << "the trace goes off with the read";
}

TEST_F(DownloadLoop, LogsEachReadWithTheMillisecondsSinceThePreviousTimingLine)
{
    Prepare(Zelk, 3000, 2000);
    ServeZeros(12000000);
    std::vector<bool> traced;
    par.Script().OnCall("In", [&](FakeCall& call) {
        traced.push_back(VexaCore::BulkTimingTrace.load());
        // A drain read asks for 64 words, so the clock moves in the image reads alone and the
        // drain adds nothing to the last lap.
        if (call.ints.at(0) > 64)
            clock->Advance(7);   // an image read takes 7 ms
    });

    Control().DownloadExposure(&info);

    std::vector<std::string> lines = log.Lines();
    ASSERT_GE(lines.size(), 2u);
    EXPECT_EQ(lines.front(), "DownloadExposure Start");
    lines.erase(lines.begin(), lines.begin() + 2);   // the first lap depends on earlier tests
    EXPECT_EQ(lines,
              (std::vector<std::string>{
                  "\tParInStart 5000000", "\tParInEnd 5000000", "DownloadExposure-PostPar 7",
                  "DownloadExposure-PrePar 0", "\tParInStart 5000000", "\tParInEnd 5000000",
                  "DownloadExposure-PostPar 7", "DownloadExposure-PrePar 0", "\tParInStart 2000000",
                  "\tParInEnd 2000000", "DownloadExposure-PostPar 7", "DownloadExposure-End 0"}));
    EXPECT_EQ(traced, (std::vector<bool>{true, true, true, false}))
        << "on for the image reads, off for the drain";
    EXPECT_FALSE(VexaCore::BulkTimingTrace.load());
}

TEST_F(DownloadLoop, WithoutABufferNothingIsReadAndTheDownloadFails)
{
    struct Row
    {
        const char* name;
        int width;
        int height;
        int failAllocations;
        int bufferSize;
    };
    // clang-format off
    const Row rows[] = {
        {"the allocation fails", 1000, 800, 1, 1600000},
        // 4 x 1,600,000,000 bytes of pre-charge pixels: no int can size the buffer.
        {"the size passes 32 bits", 40000, 40000, 0, 0},
    };
    // clang-format on
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        VexaCore::ImageBufferAllocator::Probe allocations;
        allocations.FailNext(row.failAllocations);
        details.SetWidthAndHeight(row.width, row.height);
        Make(Zelk);
        fields = ExposureFields::Whole(row.width, row.height);
        // Mode 2 doubles the bytes, which the second row needs for its 6,400,000,000; the first
        // row keeps an ordinary size and lets the allocator fail.
        fields.preChargeMode = row.failAllocations > 0 ? 0 : 2;

        EXPECT_TRUE(Control().InitExposure(&fields, 0.1f)) << "the exposure goes on";
        // The image info keeps the computed size even when the allocation failed; it holds 0 when
        // no size could be computed.
        EXPECT_EQ(Control().GetImageInfo()->GetImageBufferSize(), row.bufferSize);
        Control().SendReadCCD(0.1f, false, &fields, true);
        ServeZeros(128);   // one chunk for the drain
        journal.Clear();
        log.Clear();

        EXPECT_FALSE(Control().DownloadExposure(&info)->Success());

        EXPECT_TRUE(log.Contains("DownloadExposure - No Buffer!"));
        EXPECT_TRUE(ChunksAsked().empty());
        // The trigger is released and the bus drained as after a read image: the first 64-word
        // read takes the 128 bytes served, the second finds nothing and ends the drain.
        EXPECT_EQ(Traffic(),
                  (std::vector<std::string>{"FX2.SetBitDirection(6, 0)",
                                            "Command.SendCommandBytePoll(61, 0, 79, 10, 2, 20)",
                                            "Par.SetTimeout(2)", "Par.In(64)", "Par.In(64)",
                                            "Par.SetTimeout(2000)"}));
    }
}
