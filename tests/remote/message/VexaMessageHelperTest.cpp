/*
 * Checks that the readers of a payload stay inside it and report failure in one common way. Each
 * reader gets the position by pointer and either moves it past the item or sets it to -1; since a
 * read at -1 fails too, a chain of reads can be judged by its last position. A table turns every
 * reader into a function with the same result, so that one list of payloads runs through all of
 * them. Later tests cover chained reads, buffers of the caller, null arguments, and the raw-frame
 * reader that supplies the starting position for the vector readers.
 */
#include "remote/message/VexaMessageHelper.h"

#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "remote/message/VexaMessage.h"
#include "remote/message/VexaMessageReader.h"
#include "remote/message/VexaParsedMessage.h"
#include "support/message/FrameBytes.h"

using namespace VexaCore;
using VexaTest::FrameBytes;
using VexaTest::FromHex;
using VexaTest::ToHex;

namespace {

// A received payload in a heap block of exactly its size (a parser's buffer is larger than its
// frame, so AddressSanitizer would miss an over-read there), seen as a parsed message. The byte
// vector of the same bytes is exact-size too.
class ExactPayload
{
public:
    // No bytes means a null block with length 0, so the empty case also tries the readers on a
    // null data pointer.
    explicit ExactPayload(const FrameBytes& bytes)
        : block_(bytes.empty() ? nullptr : new char[bytes.size()]), vector_(bytes)
    {
        // The guard keeps memcpy away from null pointers, which it may not be given even for 0
        // bytes.
        if (!bytes.empty())
            std::memcpy(block_.get(), bytes.data(), bytes.size());
        vector_.shrink_to_fit();
        // The parsed message only points into the block, so both have to live in the same object.
        parsed_.Set(1, 2, static_cast<int>(bytes.size()), block_.get());
    }
    const IVexaMessage* Message() const { return &parsed_; }
    const std::vector<char>* Vector() const { return &vector_; }

private:
    std::unique_ptr<char[]> block_;
    std::vector<char> vector_;
    VexaParsedMessage parsed_;
};

// What a read answered, in one form for every reader: the item's bytes and the position after.
struct Outcome
{
    // Each reader derives this from the position: 0 or more is success.
    bool ok;
    std::string item;
    int position;
};

std::string Take(char* owned, int count)
{
    // Null stands for an empty item here, and delete[] on null does nothing, so both results take
    // the same path.
    std::string s =
        owned == nullptr ? std::string() : std::string(owned, static_cast<size_t>(count));
    delete[] owned;
    return s;
}

std::string TakeText(char* owned)
{
    // Relies on a terminated string that is not null, also after a failed read: building a
    // std::string from null is undefined. The text versions therefore hand out an array to free in
    // either case.
    std::string s(owned);
    delete[] owned;
    return s;
}

// Every reader of an item at a position, each answering in the common form. A failure must
// look the same everywhere: position -1 and an empty item.
struct Reader
{
    const char* name;
    // Takes the start position by value, so no reader sees where the one before it stopped.
    Outcome (*read)(const ExactPayload&, int position);
};

// The lambdas capture nothing, which is what lets them convert to plain function pointers. Output
// arguments start with leftovers such as "old", so a reader that fails without clearing them is
// caught.
const Reader kReaders[] = {
    {"ReadText",
     [](const ExactPayload& p, int pos) {
         std::string text = TakeText(VexaMessageHelper::ReadText(p.Message(), &pos));
         return Outcome{pos >= 0, text, pos};
     }},
    {"ReadText into a buffer",
     [](const ExactPayload& p, int pos) {
         char buffer[64];
         // Filled without any terminator, so a reader that writes none cannot pass by luck.
         std::memset(buffer, 'x', sizeof buffer);
         char* answer = VexaMessageHelper::ReadText(p.Message(), &pos, buffer, sizeof buffer);
         // Holds for failed reads as well: the caller's own buffer comes back, then with an empty
         // text in it.
         EXPECT_EQ(answer, buffer);
         return Outcome{pos >= 0, std::string(buffer), pos};
     }},
    {"ReadString",
     [](const ExactPayload& p, int pos) {
         std::string text = "old";
         VexaMessageHelper::ReadString(p.Message(), &pos, text);
         return Outcome{pos >= 0, text, pos};
     }},
    {"ReadText of a vector",
     [](const ExactPayload& p, int pos) {
         std::string text = TakeText(VexaMessageHelper::ReadText(p.Vector(), &pos));
         return Outcome{pos >= 0, text, pos};
     }},
    {"ReadBytes",
     [](const ExactPayload& p, int pos) {
         int count = -7;
         char* bytes = VexaMessageHelper::ReadBytes(p.Message(), &count, &pos);
         // For an empty item and for a failure alike there is no array, and null comes back
         // instead of an allocation of length 0.
         if (count == 0) {
             EXPECT_EQ(bytes, nullptr);
         }
         return Outcome{pos >= 0, Take(bytes, count), pos};
     }},
    {"ReadBytes of a vector",
     [](const ExactPayload& p, int pos) {
         int count = -7;
         char* bytes = VexaMessageHelper::ReadBytes(p.Vector(), &count, &pos);
         if (count == 0) {
             EXPECT_EQ(bytes, nullptr);
         }
         return Outcome{pos >= 0, Take(bytes, count), pos};
     }},
    {"ReadBytes into a buffer",
     [](const ExactPayload& p, int pos) {
         unsigned char buffer[64] = {};
         int count = -7;
         VexaMessageHelper::ReadBytes(p.Message(), buffer, sizeof buffer, &count, &pos);
         // The count has to be 0 after a failure: the -7 left in place would turn into a huge
         // size_t and make std::string throw.
         return Outcome{pos >= 0,
                        std::string(reinterpret_cast<char*>(buffer), static_cast<size_t>(count)),
                        pos};
     }},
    {"ReadVector",
     [](const ExactPayload& p, int pos) {
         std::vector<char> bytes{'o', 'l', 'd'};
         VexaMessageHelper::ReadVector(p.Message(), &pos, bytes);
         return Outcome{pos >= 0, std::string(bytes.begin(), bytes.end()), pos};
     }},
};

struct ItemCase
{
    const char* name;
    const char* payload;
    int position;
    bool ok;
    const char* item;
    // The position one past the item, or -1 after a failure. For an item at offset 1 with 2 bytes
    // it is 1 + 4 + 2 = 7.
    int after;
};

TEST(VexaMessageHelperTest, EveryReaderStaysInsideThePayload)
{
    // The failing cases sit at the edges. A count of 4 over 3 bytes misses by one, as 4 + 4 = 8
    // exceeds the length 7. With 0x7FFFFFFF, adding the 4 count bytes overflows a 32-bit int, so a
    // check that adds before comparing would let it through. At a position equal to the length,
    // there is no room even for the count.
    const ItemCase cases[] = {
        {"count 0", "00 00 00 00", 0, true, "", 4},
        {"abc", "03 00 00 00 61 62 63", 0, true, "abc", 7},
        {"item at an offset", "FF 02 00 00 00 41 42", 1, true, "AB", 7},
        {"item followed by more bytes", "01 00 00 00 5A 99 99", 0, true, "Z", 5},
        {"count -1", "FF FF FF FF 61", 0, false, "", -1},
        {"count 5 over 3 bytes", "05 00 00 00 61 62 63", 0, false, "", -1},
        {"count one past the end", "04 00 00 00 61 62 63", 0, false, "", -1},
        {"count 0x7FFFFFFF", "FF FF FF 7F 61 62 63", 0, false, "", -1},
        {"count 0x80000000", "00 00 00 80 61 62 63", 0, false, "", -1},
        {"2-byte payload", "01 00", 0, false, "", -1},
        {"empty payload", "", 0, false, "", -1},
        {"count cut by the end", "AA 01 00 00", 1, false, "", -1},
        {"position equal to the length", "03 00 00 00 61 62 63", 7, false, "", -1},
        {"position past the length", "03 00 00 00 61 62 63", 8, false, "", -1},
        {"position -1", "03 00 00 00 61 62 63", -1, false, "", -1},
        {"position far negative", "03 00 00 00 61 62 63", -2000000000, false, "", -1},
    };
    for (const ItemCase& c : cases) {
        // One payload serves all readers, since they see it only as const.
        const ExactPayload payload(FromHex(c.payload));
        for (const Reader& reader : kReaders) {
            SCOPED_TRACE(std::string(c.name) + " / " + reader.name);
            const Outcome outcome = reader.read(payload, c.position);
            EXPECT_EQ(outcome.ok, c.ok);
            EXPECT_EQ(outcome.item, c.item);
            EXPECT_EQ(outcome.position, c.after);
        }
    }
}

TEST(VexaMessageHelperTest, AFailedReadMakesEveryLaterReadFail)
{
    // The first count is 32 with only 8 bytes left. A valid "A" item starts at 7, where a reader
    // that skipped the bad item would succeed, so the test would notice a chain that picks up
    // again.
    const ExactPayload payload(FromHex("20 00 00 00 61 62 63 01 00 00 00 41"));
    int position = 0;
    std::string text;
    VexaMessageHelper::ReadString(payload.Message(), &position, text);
    ASSERT_EQ(position, -1);
    for (const Reader& reader : kReaders) {
        SCOPED_TRACE(reader.name);
        EXPECT_EQ(reader.read(payload, position).position, -1);
    }
}

TEST(VexaMessageHelperTest, ItemsAreReadOneAfterAnother)
{
    VexaMessage built(1, 1);
    built.AddText("camera");
    built.AddBytes(3, "\x01\x02\x03");
    built.AddText(nullptr);
    // Needed before the copy, which takes as many bytes as the source's NmrBytes says; without it,
    // the kept reply would be empty.
    built.Complete();
    // A kept reply is a VexaMessage copy whose NmrBytes is 0: the readers go by its length.
    VexaMessage kept(static_cast<const IVexaMessage*>(&built));
    ASSERT_EQ(kept.GetHeader()->GetNmrBytes(), 0);

    int position = 0;
    char* name = VexaMessageHelper::ReadText(&kept, &position);
    EXPECT_STREQ(name, "camera");
    delete[] name;
    int count = 0;
    char* bytes = VexaMessageHelper::ReadBytes(&kept, &count, &position);
    ASSERT_EQ(count, 3);
    EXPECT_EQ(ToHex(bytes, count), "01 02 03");
    delete[] bytes;
    std::string empty = "x";
    VexaMessageHelper::ReadString(&kept, &position, empty);
    // A null text was written as count 0, so it comes back as an empty string and cannot be told
    // from one.
    EXPECT_EQ(empty, "");
    // The items end at 10, 17 and 21, so nothing is left unread.
    EXPECT_EQ(position, kept.GetDataLength());
}

TEST(VexaMessageHelperTest, AnEightByteCopyWithNmrBytesZeroReads)
{
    VexaMessage kept(1, 1);
    kept.AddBytes(4, "WXYZ");
    ASSERT_EQ(kept.GetDataLength(), 8);
    // The message was not completed; a reader that took NmrBytes for the limit would refuse this
    // item.
    ASSERT_EQ(kept.GetHeader()->GetNmrBytes(), 0);
    int position = 0;
    unsigned char buffer[4] = {};
    int count = 0;
    VexaMessageHelper::ReadBytes(&kept, buffer, sizeof buffer, &count, &position);
    EXPECT_EQ(count, 4);
    EXPECT_EQ(position, 8);
    EXPECT_EQ(std::string(reinterpret_cast<char*>(buffer), 4), "WXYZ");
}

TEST(VexaMessageHelperTest, CallerBuffersRefuseWhatDoesNotFit)
{
    const ExactPayload abc(FromHex("03 00 00 00 61 62 63"));
    {
        char buffer[4] = {'x', 'x', 'x', 'x'};
        int position = 0;
        // Three characters and the terminator fill the 4 bytes exactly. With one byte less, below,
        // the read is refused.
        VexaMessageHelper::ReadText(abc.Message(), &position, buffer, 4);
        EXPECT_STREQ(buffer, "abc");
        EXPECT_EQ(position, 7);
    }
    {
        char buffer[3] = {'x', 'x', 'x'};
        int position = 0;
        VexaMessageHelper::ReadText(abc.Message(), &position, buffer, 3);
        EXPECT_STREQ(buffer, "");   // refused, not cut to "ab"
        EXPECT_EQ(position, -1);
    }
    {
        int position = 0;
        // Without a buffer the answer is null, not an empty string: this version allocates nothing
        // that it could return.
        EXPECT_EQ(VexaMessageHelper::ReadText(abc.Message(), &position, nullptr, 4), nullptr);
        EXPECT_EQ(position, -1);
    }

    const ExactPayload eight(FromHex("08 00 00 00 01 02 03 04 05 06 07 08"));
    {
        unsigned char buffer[7];
        // A pattern that does not occur in the payload, so even a partial copy before the refusal
        // would be seen.
        std::memset(buffer, 0xEE, sizeof buffer);
        int count = -1;
        int position = 0;
        VexaMessageHelper::ReadBytes(eight.Message(), buffer, 7, &count, &position);
        EXPECT_EQ(count, 0);
        EXPECT_EQ(position, -1);
        for (unsigned char b : buffer)
            EXPECT_EQ(b, 0xEE);   // untouched
    }
    {
        unsigned char buffer[8] = {};
        int count = -1;
        int position = 0;
        // Bytes need no terminator, so 8 fit into 8, and the position moves to 4 + 8 = 12.
        VexaMessageHelper::ReadBytes(eight.Message(), buffer, 8, &count, &position);
        EXPECT_EQ(count, 8);
        EXPECT_EQ(position, 12);
        EXPECT_EQ(buffer[7], 8);
    }
}

TEST(VexaMessageHelperTest, ReadVectorTakesAFourByteCount)
{
    // What AddVector writes (an 8-byte count) is not what ReadVector reads.
    std::vector<char> three{1, 2, 3};
    VexaMessage built(1, 1);
    built.AddVector(&three);
    std::vector<char> read;
    int position = 0;
    VexaMessageHelper::ReadVector(&built, &position, read);
    // The payload is 03 and seven zeros, then 01 02 03. The reader takes the first 4 bytes as
    // count 3 and the next 3 bytes, still part of the 8-byte count, as the item. It stops at 4 + 3
    // = 7 and reports success, so a good position does not prove that writer and reader agree on
    // the format.
    EXPECT_EQ(ToHex(read), "00 00 00");
    EXPECT_EQ(position, 7);
}

TEST(VexaMessageHelperTest, NullArgumentsFailSafely)
{
    int position = 0;
    // The cast chooses between the overloads for a message and for a vector, as a bare nullptr
    // would fit both. The result still has to be freed.
    char* text = VexaMessageHelper::ReadText(static_cast<const IVexaMessage*>(nullptr), &position);
    EXPECT_STREQ(text, "");
    delete[] text;
    EXPECT_EQ(position, -1);

    const ExactPayload abc(FromHex("03 00 00 00 61 62 63"));
    // With no position to set to -1, the empty text is the only sign of failure.
    text = VexaMessageHelper::ReadText(abc.Message(), nullptr);
    EXPECT_STREQ(text, "");
    delete[] text;
    int count = 5;
    EXPECT_EQ(VexaMessageHelper::ReadBytes(static_cast<const std::vector<char>*>(nullptr), &count,
                                           &position),
              nullptr);
    EXPECT_EQ(count, 0);
}

TEST(VexaMessageHelperTest, ReaderTakesTheIdsOfARawFrame)
{
    VexaMessageReader reader;
    // Before the first Set, the fields hold the same -1 that a refused frame leaves behind.
    EXPECT_EQ(reader.GetID1(), -1);
    EXPECT_EQ(reader.GetPosition(), -1);

    // The start byte is not examined.
    const std::vector<char> frame = FromHex("00 01 00 00 00 CA 00 00 00 04 00 00 00 03 00 00 00");
    reader.Set(&frame);
    EXPECT_EQ(reader.GetID1(), 1);
    EXPECT_EQ(reader.GetID2(), 202);
    // The count as the header states it, while the position of 13 is where the payload starts,
    // right after the header.
    EXPECT_EQ(reader.GetNMessageBytes(), 4);
    EXPECT_EQ(reader.GetPosition(), 13);

    // One byte short of a header. The values of the good frame before it must go, or a caller
    // would take them for those of this frame.
    const std::vector<char> twelve = FromHex("23 01 00 00 00 CA 00 00 00 04 00 00");
    reader.Set(&twelve);
    EXPECT_EQ(reader.GetID1(), -1);
    EXPECT_EQ(reader.GetID2(), -1);
    EXPECT_EQ(reader.GetNMessageBytes(), -1);
    EXPECT_EQ(reader.GetPosition(), -1);

    reader.Set(&frame);
    // A good frame was set just before, so there is something for the null to clear.
    reader.Set(nullptr);
    EXPECT_EQ(reader.GetID1(), -1);
    EXPECT_EQ(reader.GetPosition(), -1);

    // The vector readers then start at the payload.
    const std::vector<char> withText =
        FromHex("23 01 00 00 00 01 00 00 00 06 00 00 00 02 00 00 00 48 69");
    reader.Set(&withText);
    // A local copy, because the read moves it: from 13 past 4 count bytes and 2 characters to the
    // end at 19.
    int position = reader.GetPosition();
    char* text = VexaMessageHelper::ReadText(&withText, &position);
    EXPECT_STREQ(text, "Hi");
    delete[] text;
}

}   // namespace
