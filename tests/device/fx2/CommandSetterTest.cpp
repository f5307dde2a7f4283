/*
 * Checks the bytes that the command setters build, with no device involved. A setter keeps one
 * frame of at most 40 bytes. After construction it holds the family's prefix, and a successful Set
 * call replaces it with prefix, command and argument, which are read back through GetData and
 * GetDataLength. The families differ in their prefix and in where they add zero bytes. The table
 * test compares whole frames on a setter that has been used before; the other tests cover the
 * starting state, the size limits and refused input.
 */
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "device/fx2/CommandSetterSonySci.h"
#include "device/fx2/CommandSetterStandard.h"
#include "device/fx2/CommandSetterZelk.h"

using namespace VexaCore;

namespace {

using Bytes = std::vector<unsigned char>;

// Vym and Plain share one class and differ only in the prefix handed to it; SonySci and Zelk have
// classes that bring their own.
enum class Family { Vym, Plain, SonySci, Zelk };

std::unique_ptr<ICommandSetter> MakeSetter(Family family)
{
    // Static, so the pointer passed to the setter stays valid after this function returns, whether
    // or not the setter copies the bytes.
    static const unsigned char vym[] = {'V', 'y', 'm'};
    switch (family) {
    case Family::Vym: return std::make_unique<CommandSetterStandard>(vym, 3);
    case Family::Plain: return std::make_unique<CommandSetterStandard>(nullptr, 0);
    case Family::SonySci: return std::make_unique<CommandSetterSonySci>();
    case Family::Zelk: return std::make_unique<CommandSetterZelk>();
    }
    // Reached only with a value outside the enum, since the four cases return.
    return nullptr;
}

// Copies just GetDataLength bytes, so whatever lies in the buffer beyond the frame does not enter
// the comparison.
Bytes Frame(const ICommand& command)
{
    return Bytes(command.GetData(), command.GetData() + command.GetDataLength());
}

// The first argument is taken by value and extended, which leaves shared constants such as kVym
// unchanged.
Bytes Cat(Bytes a, const Bytes& b)
{
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

const Bytes kVym = {0x56, 0x79, 0x6D};
const Bytes kCmd = {0x43, 0x4D, 0x44};
// The same three letters as kCmd, each widened to a 16-bit word with the low byte first.
const Bytes kCmd16 = {0x43, 0x00, 0x4D, 0x00, 0x44, 0x00};
// The leading 3 is the argument count and does not appear in the frame; the three bytes after it
// do.
const unsigned char kRaw[] = {3, 0xA1, 0xB2, 0xC3};
// SetSerialExchange is given no length; the expected frames contain these eight bytes.
const unsigned char kExchange[] = {1, 2, 3, 4, 5, 6, 7, 8};

struct FrameRow
{
    const char* name;
    Family family;
    // Performs one Set call on the setter it is given and passes on the result, which lets rows
    // with different argument lists share one table.
    std::function<bool(ICommandSetter&)> build;
    Bytes expected;
};

} // namespace

TEST(CommandSetter, EveryOperationOfEveryFamilyBuildsItsFrame)
{
    // These helpers return closures that capture by value, because the helper's own parameters are
    // gone by the time a row is run.
    const auto cmd = [](int c) { return [c](ICommandSetter& s) { return s.SetCommand(c); }; };
    const auto byte = [](int c, int b) {
        return [c, b](ICommandSetter& s) { return s.SetCommandByte(c, b); };
    };
    const auto word = [](int c, int w) {
        return [c, w](ICommandSetter& s) { return s.SetCommandWord(c, w); };
    };
    const auto swap = [](int c, int w) {
        return [c, w](ICommandSetter& s) { return s.SetCommandWordSwap(c, w); };
    };
    const auto integer = [](int c, int x) {
        return [c, x](ICommandSetter& s) { return s.SetCommandInt(c, x); };
    };
    const auto raw = [](int c, const unsigned char* r) {
        return [c, r](ICommandSetter& s) { return s.SetCommandRaw(c, r); };
    };
    const auto serial = [](int a) {
        return [a](ICommandSetter& s) { return s.SetSerialExchange(a, kExchange); };
    };
    const Bytes ex = {1, 2, 3, 4, 5, 6, 7, 8};

    // Arguments go low byte first, so 772 (0x0304) becomes 04 03 00 00; the swap calls put the
    // high byte first. Values that are too wide are cut: 0x1FF leaves FF and 0x51234 leaves 34 12.
    // SonySci adds a zero after a bare command and after a byte argument, but not after a word,
    // int, raw or serial argument. Zelk widens the command to a word except in the serial frame. A
    // null raw pointer still builds a frame, just without arguments.
    const std::vector<FrameRow> rows = {
        {"vym command", Family::Vym, cmd(0x21), Cat(kVym, {0x21})},
        {"vym byte", Family::Vym, byte(0x12, 0x34), Cat(kVym, {0x12, 0x34})},
        {"vym word", Family::Vym, word(0x30, 0x1234), Cat(kVym, {0x30, 0x34, 0x12})},
        {"vym word swap", Family::Vym, swap(0x30, 0x1234), Cat(kVym, {0x30, 0x12, 0x34})},
        {"vym int", Family::Vym, integer(0x31, 0x0A0B0C0D),
         Cat(kVym, {0x31, 0x0D, 0x0C, 0x0B, 0x0A})},
        {"vym raw", Family::Vym, raw(0x40, kRaw), Cat(kVym, {0x40, 0xA1, 0xB2, 0xC3})},
        {"vym raw missing", Family::Vym, raw(0x40, nullptr), Cat(kVym, {0x40})},
        {"vym serial", Family::Vym, serial(0x77), Cat(Cat(kVym, {0x77}), ex)},
        {"plain command", Family::Plain, cmd(0x21), {0x21}},
        {"plain byte", Family::Plain, byte(0x12, 0x1FF), {0x12, 0xFF}},
        {"plain int 772", Family::Plain, integer(5, 772), {0x05, 0x04, 0x03, 0x00, 0x00}},
        {"plain int negative", Family::Plain, integer(6, -2), {0x06, 0xFE, 0xFF, 0xFF, 0xFF}},
        {"plain word cut", Family::Plain, word(0x30, 0x51234), {0x30, 0x34, 0x12}},
        {"plain serial", Family::Plain, serial(0x77), Cat({0x77}, ex)},
        {"sonysci command 0x52", Family::SonySci, cmd(0x52), Cat(kCmd, {0x52, 0x00})},
        {"sonysci byte", Family::SonySci, byte(0x12, 0x34), Cat(kCmd, {0x12, 0x34, 0x00})},
        {"sonysci word", Family::SonySci, word(0x30, 0x1234), Cat(kCmd, {0x30, 0x34, 0x12})},
        {"sonysci word swap", Family::SonySci, swap(0x30, 0x1234),
         Cat(kCmd, {0x30, 0x12, 0x34})},
        {"sonysci int", Family::SonySci, integer(0x31, 0x0A0B0C0D),
         Cat(kCmd, {0x31, 0x0D, 0x0C, 0x0B, 0x0A})},
        {"sonysci raw", Family::SonySci, raw(0x40, kRaw), Cat(kCmd, {0x40, 0xA1, 0xB2, 0xC3})},
        {"sonysci serial", Family::SonySci, serial(0x77), Cat(Cat(kCmd, {0x77}), ex)},
        {"zelk command", Family::Zelk, cmd(0x21), Cat(kCmd16, {0x21, 0x00})},
        {"zelk byte", Family::Zelk, byte(0x12, 0x34), Cat(kCmd16, {0x12, 0x00, 0x34, 0x00})},
        {"zelk word 0x68", Family::Zelk, word(0x68, 0x1234),
         Cat(kCmd16, {0x68, 0x00, 0x34, 0x12})},
        {"zelk word swap", Family::Zelk, swap(0x68, 0x1234),
         Cat(kCmd16, {0x68, 0x00, 0x12, 0x34})},
        {"zelk int", Family::Zelk, integer(0x31, 0x0A0B0C0D),
         Cat(kCmd16, {0x31, 0x00, 0x0D, 0x0C, 0x0B, 0x0A})},
        {"zelk raw", Family::Zelk, raw(0x40, kRaw), Cat(kCmd16, {0x40, 0x00, 0xA1, 0xB2, 0xC3})},
        {"zelk raw missing", Family::Zelk, raw(0x40, nullptr), Cat(kCmd16, {0x40, 0x00})},
        {"zelk serial (no pad)", Family::Zelk, serial(0x77), Cat(Cat(kCmd16, {0x77}), ex)},
    };

    for (const FrameRow& row : rows) {
        SCOPED_TRACE(row.name);
        auto setter = MakeSetter(row.family);
        // A previous, longer frame must not leak into the next one.
        ASSERT_TRUE(setter->SetCommandInt(0x7E, -1));
        EXPECT_TRUE(row.build(*setter));
        // The frame built before ended in four FF bytes, so a stale length or leftover bytes would
        // show up here.
        EXPECT_EQ(Frame(*setter), row.expected);
    }
}

// The starting state and the cleared state differ: a new setter already holds its prefix, while
// ClearBuffer removes the prefix too and leaves length 0.
TEST(CommandSetter, StartsAsThePrefixAndClearBufferEmptiesTheFrame)
{
    for (Family family : {Family::Vym, Family::Plain, Family::SonySci, Family::Zelk}) {
        auto setter = MakeSetter(family);
        const Bytes prefix = family == Family::Vym       ? kVym
                             : family == Family::SonySci ? kCmd
                             : family == Family::Zelk    ? kCmd16
                                                         : Bytes{};
        EXPECT_EQ(Frame(*setter), prefix);
        setter->SetCommand(1);
        setter->ClearBuffer();
        EXPECT_EQ(setter->GetDataLength(), 0);
    }
}

// Tests both sides of the limit. For Vym 3 + 1 + 36 gives 40 bytes and 37 arguments are refused;
// for Zelk 6 + 1 + 1 + 32 gives 40 and 33 are refused.
TEST(CommandSetter, RawArgumentsFillTheFrameExactlyAndOneMoreIsRefused)
{
    // room = 40 - prefix - command byte (- the Zelk pad byte)
    struct Case
    {
        Family family;
        int room;
    };
    for (Case c : {Case{Family::Vym, 36}, Case{Family::Plain, 39}, Case{Family::SonySci, 36},
                   Case{Family::Zelk, 32}}) {
        SCOPED_TRACE(c.room);
        auto setter = MakeSetter(c.family);
        // The largest count used is 40, which with the count byte needs 41 bytes, so the array
        // covers even the refused calls.
        unsigned char raw[64] = {};
        for (int i = 1; i < 64; ++i)
            raw[i] = static_cast<unsigned char>(i);

        raw[0] = static_cast<unsigned char>(c.room);
        ASSERT_TRUE(setter->SetCommandRaw(0x40, raw));
        EXPECT_EQ(setter->GetDataLength(), CommandBase::FrameSize);
        // Each argument equals its own index, so the last frame byte equals the room only if the
        // last argument landed there.
        EXPECT_EQ(setter->GetData()[CommandBase::FrameSize - 1], c.room);

        raw[0] = static_cast<unsigned char>(c.room + 1);
        EXPECT_FALSE(setter->SetCommandRaw(0x40, raw));
        // A refusal leaves no frame at all, not even the 40 bytes that were built just before.
        EXPECT_EQ(setter->GetDataLength(), 0);
    }
}

TEST(CommandSetter, PrefixIsCutToSixBytesAndAMissingExchangeIsRefused)
{
    const unsigned char longPrefix[] = {1, 2, 3, 4, 5, 6, 7, 8};
    CommandSetterStandard setter(longPrefix, 8);
    EXPECT_EQ(Frame(setter), (Bytes{1, 2, 3, 4, 5, 6}));
    // The command follows directly after byte 6, so the cut prefix length is also the one used
    // when a frame is built.
    setter.SetCommand(9);
    EXPECT_EQ(Frame(setter), (Bytes{1, 2, 3, 4, 5, 6, 9}));

    // Unlike a null raw argument, a null exchange is an error, and it empties the frame that was
    // there.
    EXPECT_FALSE(setter.SetSerialExchange(1, nullptr));
    EXPECT_EQ(setter.GetDataLength(), 0);
}
