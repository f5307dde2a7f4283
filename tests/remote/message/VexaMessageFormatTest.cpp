/*
 * Pins the bytes of outgoing messages and the bookkeeping behind them. Typed requests are compared
 * with whole golden frames, while the single builder calls are compared on the payload alone. One
 * rule runs through the tests: writing changes the payload and its length at once, but the
 * NmrBytes field of the header follows only at Complete. Copying goes by the source's NmrBytes and
 * not by its length, so a message has to be completed before it is copied.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "remote/message/VexaMessage.h"
#include "remote/message/VexaMessage0.h"
#include "remote/message/VexaMessage1.h"
#include "remote/message/VexaMessage2.h"
#include "remote/message/VexaMessage3.h"
#include "remote/message/VexaMessage4.h"
#include "remote/message/VexaMessage5.h"
#include "remote/message/VexaParsedMessage.h"
#include "support/message/FrameBytes.h"

using namespace VexaCore;
using VexaTest::FrameBytes;
using VexaTest::FrameOf;
using VexaTest::FromHex;
using VexaTest::PayloadOf;
using VexaTest::ToHex;

namespace {

// Only the argument lists the remote service knows may form a typed request.
template <class... A>
concept Request1 = requires
{
    typename VexaMessage1<A...>;
};
// Naming the specialisation is the whole check. If the template refuses the arguments by a
// constraint, the concept is simply false; a static_assert inside the class body would not be
// noticed here, because naming a class does not instantiate it.
template <class... A>
concept Request2 = requires
{
    typename VexaMessage2<A...>;
};
template <class... A>
concept Request3 = requires
{
    typename VexaMessage3<A...>;
};
template <class... A>
concept Request4 = requires
{
    typename VexaMessage4<A...>;
};
template <class... A>
concept Request5 = requires
{
    typename VexaMessage5<A...>;
};

// The accepted lists. In those with more than one argument, the handle comes first.
static_assert(Request1<int> && Request1<void*>);
static_assert(Request2<void*, int> && Request2<void*, float> && Request2<void*, bool> &&
              Request2<void*, unsigned short>);
static_assert(Request3<void*, int, int> && Request4<void*, bool, int, int> &&
              Request5<void*, int, int, int, int>);
// Near misses matter as much as distant types: long is a type of its own even on platforms where
// it has the size of int, so it must not slip in as one.
static_assert(!Request1<float> && !Request1<bool> && !Request1<long> && !Request1<unsigned short>);
// Two ints, or a handle in second place, are refused: the order of the arguments is part of the
// rule.
static_assert(!Request2<int, int> && !Request2<void*, double> && !Request2<void*, void*> &&
              !Request2<int, void*>);
static_assert(!Request3<void*, int, bool> && !Request3<void*, float, float>);
// The four-argument form wants a bool after the handle, so an int there is refused although it
// would convert.
static_assert(!Request4<void*, int, int, int> && !Request5<void*, int, int, int, float>);

// One start byte and three 4-byte fields, class id, method id and NmrBytes: 1 + 3 * 4 = 13.
static_assert(VexaMessageHeader::HeaderBytesLength == 13);
static_assert(VexaMessageFooter::FooterBytesLength == 2);

// Each byte differs, so a frame shows which part of the handle was written: 88 77 66 55 is the low
// half, lowest byte first, and the high half 11223344 appears in no expected frame. The value
// needs 64-bit pointers.
void* const kHandle = reinterpret_cast<void*>(static_cast<uintptr_t>(0x1122334455667788ULL));

struct GoldenFrame
{
    const char* name;
    // A factory rather than a finished message, so each one is built inside the loop, under the
    // trace that names its case.
    std::function<std::unique_ptr<IVexaMessage>()> build;
    // The header alone as hex; the test appends the payload and the two footer bytes.
    const char* header;
    const char* payload;
};

TEST(VexaMessageFormatTest, TypedRequestsWriteTheExactFrames)
{
    // A handle counts as 8 bytes in the length, but only 4 are written in its place, and the other
    // 4 stay as zeros at the end of the payload. For a handle and an int that gives 8 + 4 = 12, or
    // 0C, laid out as 4 handle bytes, 4 int bytes and 4 zeros. Method 416 is 0x1A0 and so reads A0
    // 01 00 00.
    const GoldenFrame frames[] = {
        {"VexaMessage0(1, 214)", [] { return std::make_unique<VexaMessage0>(1, 214); },
         "23 01 00 00 00 D6 00 00 00 00 00 00 00", ""},
        {"VexaMessage1<int>(202, 3)", [] { return std::make_unique<VexaMessage1<int>>(202, 3); },
         "23 01 00 00 00 CA 00 00 00 04 00 00 00", "03 00 00 00"},
        {"VexaMessage1<void*>(212, h)",
         [] { return std::make_unique<VexaMessage1<void*>>(212, kHandle); },
         "23 01 00 00 00 D4 00 00 00 08 00 00 00", "88 77 66 55 00 00 00 00"},
        {"VexaMessage2<void*,int>",
         [] { return std::make_unique<VexaMessage2<void*, int>>(416, kHandle, 0x0A0B0C0D); },
         "23 01 00 00 00 A0 01 00 00 0C 00 00 00", "88 77 66 55 0D 0C 0B 0A 00 00 00 00"},
        {"VexaMessage2<void*,float>",
         [] { return std::make_unique<VexaMessage2<void*, float>>(421, kHandle, 1.5f); },
         "23 01 00 00 00 A5 01 00 00 0C 00 00 00", "88 77 66 55 00 00 C0 3F 00 00 00 00"},
        {"VexaMessage2<void*,bool>",
         [] { return std::make_unique<VexaMessage2<void*, bool>>(408, kHandle, true); },
         "23 01 00 00 00 98 01 00 00 09 00 00 00", "88 77 66 55 01 00 00 00 00"},
        {"VexaMessage2<void*,unsigned short>",
         [] {
             // Two bytes, low one first: 0x1234 becomes 34 12, and 8 + 2 gives the length 0A.
             return std::make_unique<VexaMessage2<void*, unsigned short>>(
                 701, kHandle, static_cast<unsigned short>(0x1234));
         },
         "23 01 00 00 00 BD 02 00 00 0A 00 00 00", "88 77 66 55 34 12 00 00 00 00"},
        {"VexaMessage3<void*,int,int>",
         [] {
             // Negative values go out in two's complement, so -2 reads FE FF FF FF.
             return std::make_unique<VexaMessage3<void*, int, int>>(401, kHandle, -2, 0x01020304);
         },
         "23 01 00 00 00 91 01 00 00 10 00 00 00",
         "88 77 66 55 FE FF FF FF 04 03 02 01 00 00 00 00"},
        {"VexaMessage4<void*,bool,int,int>",
         [] {
             // The bool takes a single byte and nothing is padded, so the int 7 starts right after
             // it: 01 07 00 00 00. The length is 8 + 1 + 4 + 4 = 17, or 11 in hex.
             return std::make_unique<VexaMessage4<void*, bool, int, int>>(1202, kHandle, true, 7,
                                                                          0x7FFFFFFF);
         },
         "23 01 00 00 00 B2 04 00 00 11 00 00 00",
         "88 77 66 55 01 07 00 00 00 FF FF FF 7F 00 00 00 00"},
        {"VexaMessage5<void*,int,int,int,int>",
         [] {
             // Four ints after the handle: 8 + 16 = 24, or 18 in hex.
             return std::make_unique<VexaMessage5<void*, int, int, int, int>>(405, kHandle, 1, 2, 3,
                                                                              4);
         },
         "23 01 00 00 00 95 01 00 00 18 00 00 00",
         "88 77 66 55 01 00 00 00 02 00 00 00 03 00 00 00 04 00 00 00 00 00 00 00"},
    };
    for (const GoldenFrame& frame : frames) {
        SCOPED_TRACE(frame.name);
        const auto message = frame.build();
        const FrameBytes payload = FromHex(frame.payload);
        // Both sides are compared as hex text, so a mismatch prints readable bytes.
        EXPECT_EQ(ToHex(FrameOf(*message)),
                  ToHex(VexaTest::Join({FromHex(frame.header), payload, FromHex("0D 0A")})));
        EXPECT_EQ(message->GetDataLength(), static_cast<int>(payload.size()));
        // Nothing here calls Complete, so a typed request has to leave its constructor with
        // NmrBytes already filled in.
        EXPECT_EQ(message->GetHeader()->GetNmrBytes(), static_cast<int>(payload.size()));
        // The requests with arguments are given only a method id, so class 1 is their own choice.
        EXPECT_EQ(message->GetHeader()->GetClassID(), 1);
    }
}

TEST(VexaMessageFormatTest, HeaderKeepsItsBytesInStepWithItsFields)
{
    VexaMessageHeader header;
    EXPECT_EQ(header.GetClassID(), -1);
    EXPECT_EQ(header.GetMethodID(), -1);
    EXPECT_EQ(header.GetNmrBytes(), 0);
    EXPECT_EQ(header.GetHeaderBytesLength(), 13);
    // The unset ids of -1 show in the bytes as FF FF FF FF: the bytes are valid before the first
    // Set, too.
    EXPECT_EQ(ToHex(header.GetHeaderBytes(), 13), "23 FF FF FF FF FF FF FF FF 00 00 00 00");

    header.Set(0x01020304, 10000);
    header.SetNmrBytes(0x7FFFFFFF);
    // 10000 is 0x2710 and reads 10 27 00 00. The bytes have to follow each setter at once, as
    // nothing is called in between to bring them up to date.
    EXPECT_EQ(ToHex(header.GetHeaderBytes(), 13), "23 04 03 02 01 10 27 00 00 FF FF FF 7F");
    header.Set(5, 6);   // clears NmrBytes
    EXPECT_EQ(header.GetNmrBytes(), 0);
    EXPECT_EQ(ToHex(header.GetHeaderBytes(), 13), "23 05 00 00 00 06 00 00 00 00 00 00 00");

    VexaMessageHeader other;
    other.Set(5, 6);
    other.SetNmrBytes(99);   // NmrBytes plays no part in the comparison
    EXPECT_TRUE(header.IsTheSameAs(&other));
    EXPECT_TRUE(header.IsTheSameAs(5, 6));
    EXPECT_FALSE(header.IsTheSameAs(5, 7));
    EXPECT_FALSE(header.IsTheSameAs(6, 6));
    EXPECT_FALSE(header.IsTheSameAs(nullptr));

    VexaMessageFooter footer;
    EXPECT_EQ(footer.GetFooterBytesLength(), 2);
    EXPECT_EQ(ToHex(footer.GetFooterBytes(), 2), "0D 0A");
}

struct BuilderCase
{
    const char* name;
    // Works on a fresh message, so the expected payload holds nothing but what these calls wrote.
    std::function<void(VexaMessage&)> calls;
    const char* payload;
};

TEST(VexaMessageFormatTest, BuildersAppendTheirItems)
{
    const std::vector<char> three{1, 2, 3};
    // Texts and byte blocks start with a 4-byte count, and text gets no terminator: "AB" becomes
    // 02 00 00 00 41 42. AddVector differs, as its count takes 8 bytes. Null input gives a count
    // of 0, except where AddBytes is told a count without bytes: it keeps the count and leaves
    // room for the bytes.
    const BuilderCase cases[] = {
        {"AddText(nullptr)", [](VexaMessage& m) { m.AddText(nullptr); }, "00 00 00 00"},
        {"AddText(\"\")", [](VexaMessage& m) { m.AddText(""); }, "00 00 00 00"},
        {"AddText(\"AB\")", [](VexaMessage& m) { m.AddText("AB"); }, "02 00 00 00 41 42"},
        {"AddBytes(3)", [](VexaMessage& m) { m.AddBytes(3, "\x01\x02\x03"); },
         "03 00 00 00 01 02 03"},
        {"AddVector", [&](VexaMessage& m) { m.AddVector(&three); },
         "03 00 00 00 00 00 00 00 01 02 03"},
        {"AddVector(nullptr)", [](VexaMessage& m) { m.AddVector(nullptr); },
         "00 00 00 00 00 00 00 00"},
        {"AddUShort, AddBool, AddBool",
         [](VexaMessage& m) {
             m.AddUShort(0xBEEF);
             m.AddBool(true);
             m.AddBool(false);
         },
         "EF BE 01 00"},
        {"AddInt, AddHandle",
         [](VexaMessage& m) {
             // AddHandle on its own adds just 4 bytes; the zeros that close a typed request are
             // not its work.
             m.AddInt(-1);
             m.AddHandle(kHandle);
         },
         "FF FF FF FF 88 77 66 55"},
        {"IncreaseIndex leaves zeros",
         [](VexaMessage& m) {
             // The skipped bytes count only because something follows: 1 + 3 + 1 gives 5 bytes.
             m.AddBool(true);
             m.IncreaseIndex(3);
             m.AddBool(true);
         },
         "01 00 00 00 01"},
        {"items follow one another",
         [](VexaMessage& m) {
             // Items are packed without gaps, and an empty block still takes its 4 count bytes: 5
             // + 4 + 4 = 13.
             m.AddText("A");
             m.AddBytes(0, nullptr);
             m.AddInt(0x11223344);
         },
         "01 00 00 00 41 00 00 00 00 44 33 22 11"},
        {"AddBytes with a negative count writes count 0",
         [](VexaMessage& m) { m.AddBytes(-5, "x"); }, "00 00 00 00"},
        {"AddBytes without bytes leaves zeros", [](VexaMessage& m) { m.AddBytes(2, nullptr); },
         "02 00 00 00 00 00"},
    };
    for (const BuilderCase& c : cases) {
        SCOPED_TRACE(c.name);
        VexaMessage message(7, 8);
        c.calls(message);
        EXPECT_EQ(ToHex(PayloadOf(message)), ToHex(FromHex(c.payload)));
        // Checked before Complete on purpose: the payload is there, but the header does not
        // announce it yet.
        EXPECT_EQ(message.GetHeader()->GetNmrBytes(), 0);
        message.Complete();
        EXPECT_EQ(message.GetHeader()->GetNmrBytes(), message.GetDataLength());
    }
}

TEST(VexaMessageFormatTest, ReserveSetsTheLengthAndNmrBytesWaitsForComplete)
{
    VexaMessage message(9, 9);
    // Replaces the ids given to the constructor and makes the payload 10 bytes long before
    // anything is written. The int fills 4 of them, and the other 6 read as zero.
    message.Set(1, 2, 10);
    message.AddInt(0x11223344);
    EXPECT_EQ(ToHex(PayloadOf(message)), "44 33 22 11 00 00 00 00 00 00");
    EXPECT_EQ(message.GetHeader()->GetClassID(), 1);
    EXPECT_EQ(message.GetHeader()->GetMethodID(), 2);
    EXPECT_EQ(message.GetHeader()->GetNmrBytes(), 0);
    message.Complete();
    EXPECT_EQ(message.GetHeader()->GetNmrBytes(), 10);
    // The header's 13 bytes take 13 * 2 digits and 12 spaces, which makes 38 characters.
    EXPECT_EQ(ToHex(FrameOf(message)).substr(0, 38), "23 01 00 00 00 02 00 00 00 0A 00 00 00");

    // Writing past the reserve grows the payload to exactly what was written.
    message.AddBytes(4, "\x0A\x0B\x0C\x0D");
    // The index stood at 4 after the int; 4 count bytes and 4 data bytes bring it to 12, past the
    // reserve of 10.
    EXPECT_EQ(ToHex(PayloadOf(message)), "44 33 22 11 04 00 00 00 0A 0B 0C 0D");
}

// The buffer behind a payload may be larger than the payload; none of that shows: the length
// is exactly what was reserved or written, and bytes not written since read as zero.
TEST(VexaMessageFormatTest, APayloadShowsOnlyItsOwnBytesWhateverItsBufferHolds)
{
    VexaMessage message(1, 2);
    for (int i = 0; i < 5000; ++i)
        message.AddBool(true);   // one byte at a time, far past any first buffer
    EXPECT_EQ(message.GetDataLength(), 5000);
    const auto ones = PayloadOf(message);
    EXPECT_EQ(std::count(ones.begin(), ones.end(), 1), 5000);

    // A smaller reserve keeps the buffer; writing on at the index (still at 5000) grows the
    // payload again, and what lies between the reserve and the index reads as zero.
    message.Set(1, 2, 4);
    EXPECT_EQ(message.GetDataLength(), 4);
    message.AddBool(true);
    const auto regrown = PayloadOf(message);
    ASSERT_EQ(regrown.size(), 5001u);
    // The first 4 ones lie inside the smaller reserve and survive it, and the new byte at index
    // 5000 is the fifth. The 4996 bytes between them held ones before and must have been cleared.
    EXPECT_EQ(std::count(regrown.begin(), regrown.end(), 1), 5);

    // A larger reserve gives zero bytes, also where the buffer held ones.
    message.Set(1, 2, 3);
    message.Set(1, 2, 4000);
    const auto reserved = PayloadOf(message);
    ASSERT_EQ(reserved.size(), 4000u);
    // All 4000 are zero, the first 3 included: unlike a shrinking reserve, a growing one keeps
    // none of the old content.
    EXPECT_EQ(std::count(reserved.begin(), reserved.end(), 0), 4000);
    message.Complete();
    EXPECT_EQ(message.GetHeader()->GetNmrBytes(), 4000);
}

TEST(VexaMessageFormatTest, NewMessagesAreEmpty)
{
    VexaMessage message(3, 4);
    EXPECT_EQ(message.GetDataLength(), 0);
    // An empty message has no data pointer at all, so a caller has to go by the length before
    // touching the data.
    EXPECT_EQ(message.GetData(), nullptr);
    EXPECT_EQ(ToHex(FrameOf(message)), "23 03 00 00 00 04 00 00 00 00 00 00 00 0D 0A");

    VexaMessageHeader header;
    header.Set(42, 43);
    VexaMessage fromHeader(&header);
    EXPECT_TRUE(fromHeader.GetHeader()->IsTheSameAs(42, 43));
    EXPECT_EQ(fromHeader.GetDataLength(), 0);
}

TEST(VexaMessageFormatTest, CopyTakesThePayloadButNotTheCompletion)
{
    char bytes[] = {1, 2, 3, 4, 5};
    VexaParsedMessage parsed;
    parsed.Set(1, 77, 5, bytes);
    EXPECT_EQ(parsed.GetDataLength(), 5);

    VexaMessage copy(&parsed);
    EXPECT_EQ(ToHex(PayloadOf(copy)), "01 02 03 04 05");
    EXPECT_TRUE(copy.GetHeader()->IsTheSameAs(1, 77));
    // The copy took its size from the source's NmrBytes of 5 but starts with 0 in its own header,
    // and needs its own Complete before it can be sent on or copied again.
    EXPECT_EQ(copy.GetHeader()->GetNmrBytes(), 0);
    bytes[0] = 9;   // a copy, not a view of the parser's buffer
    EXPECT_EQ(copy.GetData()[0], 1);
    copy.Complete();
    EXPECT_EQ(copy.GetHeader()->GetNmrBytes(), 5);

    // A source that was never completed has NmrBytes 0, so its copy is empty.
    VexaMessage unfinished(1, 5);
    unfinished.AddInt(7);
    VexaMessage emptyCopy(&unfinished);
    EXPECT_EQ(emptyCopy.GetDataLength(), 0);
    EXPECT_TRUE(emptyCopy.GetHeader()->IsTheSameAs(1, 5));
}

// Claims more payload than it holds; its bytes sit in a heap block of exactly their size, so
// AddressSanitizer sees any read past them.
class ShortMessage : public IVexaMessage
{
public:
    ShortMessage(int nmrBytes, const FrameBytes& bytes) : data_(new char[bytes.size()])
    {
        std::copy(bytes.begin(), bytes.end(), data_.get());
        length_ = static_cast<int>(bytes.size());
        header_.Set(1, 2);
        // Has to come after Set, which puts NmrBytes back to 0.
        header_.SetNmrBytes(nmrBytes);
    }
    const IVexaMessageHeader* GetHeader() const override { return &header_; }
    int GetDataLength() const override { return length_; }
    const char* GetData() const override { return data_.get(); }
    const IVexaMessageFooter* GetFooter() const override { return &footer_; }

private:
    VexaMessageHeader header_;
    VexaMessageFooter footer_;
    std::unique_ptr<char[]> data_;
    int length_;
};

TEST(VexaMessageFormatTest, CopyReadsNoMoreThanTheSourceHolds)
{
    // The header claims 8 bytes where 3 exist. The copy gets the claimed length, with zeros in
    // place of the 5 missing bytes.
    ShortMessage source(8, FromHex("AA BB CC"));
    VexaMessage copy(&source);
    EXPECT_EQ(ToHex(PayloadOf(copy)), "AA BB CC 00 00 00 00 00");

    // Into a message that keeps a larger buffer, the missing bytes still read as zero.
    VexaMessage reused(1, 1);
    // Leaves 12 bytes in the buffer, a count of 8 and eight times 11. Old 11s would show at
    // positions 4 to 7 of the copy if only the 3 real bytes were written over.
    reused.AddBytes(8, "\x11\x11\x11\x11\x11\x11\x11\x11");
    reused.Copy(&source);
    EXPECT_EQ(ToHex(PayloadOf(reused)), "AA BB CC 00 00 00 00 00");
}

TEST(VexaMessageFormatTest, ShutdownLeavesAnEmptyMessage)
{
    VexaMessage message(1, 2);
    message.AddText("hello");
    message.Complete();
    // Drops the payload and also takes back the completed NmrBytes, so the header does not
    // announce bytes that are gone.
    message.Shutdown();
    EXPECT_EQ(message.GetData(), nullptr);
    EXPECT_EQ(message.GetDataLength(), 0);
    EXPECT_EQ(message.GetHeader()->GetNmrBytes(), 0);
    message.AddInt(1);   // the write index is back at 0
    EXPECT_EQ(ToHex(PayloadOf(message)), "01 00 00 00");
}

}   // namespace
