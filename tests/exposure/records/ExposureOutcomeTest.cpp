/*
 * Checks the small records that describe how an exposure ended: the result flags, the abort mark
 * of a download and the geometry of the image. Two helpers read a record into a vector in a fixed
 * order, so one comparison also shows a setter that landed in the wrong field. The abort mark is
 * the part tested across threads.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <string>
#include <thread>
#include <vector>

#include "exposure/records/DownloadInfo.h"
#include "exposure/records/ExposureResult.h"
#include "exposure/records/ImageInfo.h"

using namespace VexaCore;

namespace {

// The expected lists in the tests follow this order, so a change here has to be made there too.
std::vector<bool> Flags(const IExposureResult& r)
{
    return {r.Success(), r.NoExposure(),           r.IsStillConnected(),
            r.IsHiRes(), r.AwaitingTriggerError(), r.BlackLevelAdjustmentError()};
}

std::vector<int> Values(const IImageInfo& info)
{
    return {info.GetWidth(),
            info.GetHeight(),
            info.GetXBin(),
            info.GetYBin(),
            info.GetXStart(),
            info.GetYStart(),
            info.GetImageBufferSize(),
            info.GetHasPrecharge(),
            info.GetIsOddBin()};
}

}   // namespace

TEST(ExposureResult, StartsStillConnectedOnlyAndResetsThere)
{
    // The third entry is the connection flag, the only one that starts true.
    const std::vector<bool> fresh = {false, false, true, false, false, false};
    ExposureResult result;
    EXPECT_EQ(Flags(result), fresh);

    result.SetSuccess(true);
    result.SetNoExposure(true);
    result.SetIsStillConnected(false);
    result.SetIsHiRes(true);
    result.SetAwaitingTriggerError(true);
    result.SetBlackLevelAdjustmentError(true);
    // Each entry is the reverse of the fresh one, so a setter without effect shows.
    const std::vector<bool> flipped = {true, true, false, true, true, true};
    EXPECT_EQ(Flags(result), flipped);

    ExposureResult copy(result);
    ExposureResult assigned;
    assigned = result;
    EXPECT_EQ(Flags(copy), flipped);
    EXPECT_EQ(Flags(assigned), flipped);

    // The copies were taken before this reset and must keep the old flags.
    result.Reset();
    EXPECT_EQ(Flags(result), fresh);
    EXPECT_EQ(Flags(copy), flipped);

    // Each flag on its own lands in its own getter.
    ExposureResult one;
    one.SetIsHiRes(true);
    EXPECT_EQ(Flags(one), (std::vector<bool>{false, false, true, true, false, false}));
    one.Reset();
    one.SetAwaitingTriggerError(true);
    EXPECT_EQ(Flags(one), (std::vector<bool>{false, false, true, false, true, false}));
}

TEST(DownloadInfo, AnAbortOnOneThreadIsSeenByAPollingThread)
{
    DownloadInfo info;
    EXPECT_FALSE(info.HasAborted());

    std::atomic<bool> polling{false};
    std::atomic<long> polls{0};
    std::thread download([&] {
        polling = true;
        while (!info.HasAborted())
            polls++;
    });
    // Abort waits until the other thread is running, though that thread may not have made its
    // first poll yet.
    while (!polling.load())
        std::this_thread::yield();
    info.Abort();
    download.join();   // ends only once the poll saw the abort
    EXPECT_TRUE(info.HasAborted());

    info.Reset();
    EXPECT_FALSE(info.HasAborted());
    info.Abort();
    info.Abort();
    EXPECT_TRUE(info.HasAborted());
}

TEST(ImageInfo, DefaultsValuesOrderAndCopies)
{
    ImageInfo info;
    // The two bins start at 1, the other values at 0.
    EXPECT_EQ(Values(info), (std::vector<int>{0, 0, 1, 1, 0, 0, 0, 0, 0}));

    info.SetWidth(640);
    info.SetHeight(480);
    info.SetXBin(2);
    info.SetYBin(3);
    info.SetXStart(11);
    info.SetYStart(12);
    info.SetImageBufferSize(614400);
    info.SetHasPrecharge(true);
    info.SetIsOddBin(true);
    const std::vector<int> set = {640, 480, 2, 3, 11, 12, 614400, 1, 1};
    EXPECT_EQ(Values(info), set);

    // -1 is none of the expected values, so an output that was not written stands out.
    int v[6] = {-1, -1, -1, -1, -1, -1};
    info.GetValues(&v[0], &v[1], &v[2], &v[3], &v[4], &v[5]);
    // GetValues puts the start before the size, unlike the helper above: 11, 12, then 640, 480,
    // then the bins 2, 3.
    EXPECT_EQ(std::vector<int>(v, v + 6), (std::vector<int>{11, 12, 640, 480, 2, 3}));
    // A null out-parameter is skipped.
    info.GetValues(nullptr, &v[1], nullptr, nullptr, nullptr, &v[5]);
    EXPECT_EQ(v[1], 12);

    ImageInfo copy(info);
    ImageInfo assigned;
    assigned = info;
    EXPECT_EQ(Values(copy), set);
    EXPECT_EQ(Values(assigned), set);
    copy.SetWidth(1);
    EXPECT_EQ(info.GetWidth(), 640);
}
