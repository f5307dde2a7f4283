// The remote command table, row by row: the request each operation sends (literal bytes), what
// it makes of a reply with a distinct value at every offset, and its no-reply column both when
// it is not configured and when the service answers with an empty payload.
#include "remote/wrapper/SkyloWrapper.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <functional>
#include <set>
#include <string>
#include <vector>

#include "support/net/RawPeer.h"
#include "support/remote/SkyloWrapperFixture.h"

using VexaCore::ISkyloWrapper;
using VexaCore::SkyloWrapper;
using VexaSim::SimRemoteCall;
using VexaTest::RawBytes;
namespace Raw = VexaTest::Raw;

namespace {

// The bytes all differ, so a request that took the upper half or reversed the order would not
// match its row. EFWConnect's reply uses the same value to show that this one handle is read at
// its full eight bytes.
void* const h = reinterpret_cast<void*>(0x1122334455667788ULL);

// The Text overloads turn whatever an operation returns or writes into one string, so rows with
// quite different signatures can be compared in the same way. A type without an exact overload may
// convert silently: a const char* would pick the bool one and print "true". Pass texts through
// Quoted, which returns a std::string.
std::string Text(int value)
{
    return std::to_string(value);
}
// Without this overload a bool would be promoted to int and show as 1 or 0, and the rows could not
// tell a bool answer from a number.
std::string Text(bool value)
{
    return value ? "true" : "false";
}
// %g drops trailing zeros, so 1.5 shows as 1.5 and a zero as plain 0. The rows use values that a
// float holds exactly, which keeps the text comparison free of rounding.
std::string Text(float value)
{
    char text[32];
    std::snprintf(text, sizeof text, "%g", static_cast<double>(value));
    return text;
}
// Prints the full width of the pointer, which is how the Connect row shows sign extension: the
// four bytes 00 00 00 80 come back as 0xffffffff80000000. %p is avoided because its format depends
// on the platform; here a null handle is 0x0 everywhere. The longest result is 18 characters and
// the terminator.
std::string Text(void* handle)
{
    char text[32];
    std::snprintf(text, sizeof text, "0x%llx",
                  static_cast<unsigned long long>(reinterpret_cast<uintptr_t>(handle)));
    return text;
}
// Passes strings through unchanged, so the results of Quoted and HexOf can be handed to Show
// beside numbers.
std::string Text(const std::string& text)
{
    return text;
}
// Shows the fields in the order in which the reply carries them. Two fields swapped by the wrapper
// would therefore appear as swapped numbers in the Properties row.
std::string Text(const CORVANPROPERTIES& p)
{
    // Stops after 40 characters, the size of each text in the record, because a text that fills
    // its field has no terminator and would otherwise be read into the next one.
    auto field = [](const char* text) {
        return "\"" + std::string(text, strnlen(text, 40)) + "\"";
    };
    return Text(p.Protocol) + " " + Text(p.Width) + " " + Text(p.Height) + " " +
        Text(p.PixelWidth) + " " + Text(p.PixelHeight) + " " + Text(p.Reserved) + " " +
        Text(p.Flags) + " " + field(p.Description) + " " + field(p.Manufacturer);
}

// The values an operation answers and writes, separated by blanks.
template <class First, class... Rest>
std::string Show(First first, Rest... rest)
{
    // The first value goes in without a blank, the rest with one in front, from left to right.
    // Show(11, 12, 13) gives "11 12 13". The operation's own result comes first in the rows, then
    // its outputs in parameter order. Callers run the operation in a statement of its own before
    // Show, since the order in which arguments are evaluated is not fixed and the outputs could be
    // read too early.
    std::string text = Text(first);
    ((text += " " + Text(rest)), ...);
    return text;
}

// The quotes keep an empty text visible in the answer. The text must be terminated; the rows start
// it as "sentinel", so a call that leaves it alone shows that word.
std::string Quoted(const char* text)
{
    return "\"" + std::string(text) + "\"";
}

// Shows exactly count bytes, whether the call wrote them or not, so a row can display the fill
// after the data. Three option bytes out of four shown read "AA BB CC EE".
std::string HexOf(const unsigned char* bytes, size_t count)
{
    return "\"" + Raw::ToHex(RawBytes(bytes, bytes + count)) + "\"";
}
// Shows each value as a number with the high digits first, not as bytes in memory, so the text is
// the same on any byte order: 5 is 0005, and an unwritten element is EEEE.
std::string HexOf(const unsigned short* values, size_t count)
{
    std::string text;
    for (size_t i = 0; i < count; ++i) {
        // Room for a blank, four digits and the terminator, six characters at most. The blank is
        // left out before the first value.
        char item[8];
        std::snprintf(item, sizeof item, "%s%04X", i ? " " : "", values[i]);
        text += item;
    }
    return "\"" + text + "\"";
}

// A record with a recognisable value in each field. The Properties row expects exactly these
// values without a reply, which proves that the wrapper doesn't clear or partly fill the record.
CORVANPROPERTIES Untouched()
{
    CORVANPROPERTIES p{};
    p.Protocol = p.Width = p.Height = p.Reserved = p.Flags = -5;
    p.PixelWidth = p.PixelHeight = -5.0f;
    std::strcpy(p.Description, "untouched");
    std::strcpy(p.Manufacturer, "untouched");
    return p;
}

// One prepared reply and the string expected from the call. Values count up from 0B (11) by
// position, so an output read from the wrong offset shows a neighbour's number. Bool bytes are
// often 02 or 03, to show that any value but zero means true and not just 1.
struct ReplyCase
{
    // Blank-separated bytes that Raw::Hex turns into the payload; integers and floats have their
    // lowest byte first, so 00 00 C0 3F is 1.5f.
    const char* payload;   // hex
    const char* answer;   // what the call shows for it
};

// One operation and everything the parameterized tests need to check it. A new operation is
// covered by all of them once its row is here, but the totals in the last test must be raised with
// it, and the simulated cameras must answer its method.
struct Row
{
    // Also becomes the last part of the test's name, so it must be unique and contain just
    // letters, digits and underscores.
    const char* name;
    int method;   // 0: answered without traffic
    // Method and payload length, four bytes each, then the payload. For SetGain, B2 04 00 00 is
    // 1202 and 11 00 00 00 is 17: handle 4, flag 1, the values 7 and -1 at 4 each, and four
    // closing zero bytes. Operations on a device index have no such closing zeros, nor do those
    // that send a counted list or a buffer size.
    const char* request;   // header bytes 5-12 | payload, in hex
    // Declares its own outputs on each run, so nothing carries over from one reply to the next.
    // Enum outputs are passed as casted ints, which lets them start at -5 and show values outside
    // the enum, such as connection state 9.
    std::function<std::string(ISkyloWrapper&)> call;
    // The first entry must be a complete reply with no byte to spare, because the one-byte-short
    // test cuts its last byte and expects a refusal. Shorter variants go after it: for
    // CameraSpecificOptionGetData a result of 3 alone is a valid reply, without the size and data
    // that follow a 0. ImageBuffer's reply is complete but still copies nothing, since no
    // GetImageData came before it. Rows with method 0 leave the list empty.
    std::vector<ReplyCase> replies;
    // Not one value for all: int results are mostly 7, but the versions give -1, and DeviceCount
    // and DeviceGetVIDPID give 0. Plain int and bool outputs are cleared, except the connection
    // state, which becomes 5. Texts become empty. The properties record, the filter wheel type and
    // the data buffers stay as the caller had them.
    const char* noReply;   // what the call shows without a reply (or, unsent, always)
};

// Every argument has a value of its own within its call; the handle is 0x1122334455667788,
// of which the requests carry 88 77 66 55. Outputs start at -5, true or "sentinel", so that a
// value left untouched shows.
// clang-format off
const Row Rows[] = {
    {"APIVersion", 101, "65 00 00 00 00 00 00 00 |", [](ISkyloWrapper& w) { return Show(w.APIVersion()); }, {{"0B 00 00 00", R"(11)"}}, R"(-1)"},
    {"DLLVersion", 102, "66 00 00 00 00 00 00 00 |", [](ISkyloWrapper& w) { return Show(w.DLLVersion()); }, {{"0B 00 00 00", R"(11)"}}, R"(-1)"},
    {"DeviceCount", 201, "C9 00 00 00 00 00 00 00 |", [](ISkyloWrapper& w) { return Show(w.DeviceCount()); }, {{"0B 00 00 00", R"(11)"}}, R"(0)"},
    {"DeviceIsPresent", 202, "CA 00 00 00 04 00 00 00 | 01 00 00 00", [](ISkyloWrapper& w) { return Show(w.DeviceIsPresent(1)); }, {{"02", R"(true)"}}, R"(false)"},
    {"DevicePresent", 203, "CB 00 00 00 04 00 00 00 | 01 00 00 00", [](ISkyloWrapper& w) { return Show(w.DevicePresent(1)); }, {{"02", R"(true)"}}, R"(false)"},
    {"DeviceInUse", 204, "CC 00 00 00 04 00 00 00 | 01 00 00 00", [](ISkyloWrapper& w) { return Show(w.DeviceInUse(1)); }, {{"02", R"(true)"}}, R"(false)"},
    {"DeviceName", 205, "CD 00 00 00 04 00 00 00 | 01 00 00 00", [](ISkyloWrapper& w) { char name[100] = "sentinel"; const bool r = w.DeviceName(1, name); return Show(r, Quoted(name)); }, {{"00 03 00 00 00 41 42 43", R"(false "ABC")"}, {"02 00 00 00 00", R"(true "")"}}, R"(false "")"},
    {"DeviceSerial", 206, "CE 00 00 00 04 00 00 00 | 01 00 00 00", [](ISkyloWrapper& w) { char serial[100] = "sentinel"; const bool r = w.DeviceSerial(1, serial); return Show(r, Quoted(serial)); }, {{"01 02 00 00 00 53 31", R"(true "S1")"}}, R"(false "")"},
    {"DeviceIsCamera", 207, "CF 00 00 00 04 00 00 00 | 01 00 00 00", [](ISkyloWrapper& w) { return Show(w.DeviceIsCamera(1)); }, {{"02", R"(true)"}}, R"(false)"},
    {"DeviceHasFilterWheel", 208, "D0 00 00 00 04 00 00 00 | 01 00 00 00", [](ISkyloWrapper& w) { return Show(w.DeviceHasFilterWheel(1)); }, {{"02", R"(true)"}}, R"(false)"},
    {"DeviceHasGuidePort", 209, "D1 00 00 00 04 00 00 00 | 01 00 00 00", [](ISkyloWrapper& w) { return Show(w.DeviceHasGuidePort(1)); }, {{"02", R"(true)"}}, R"(false)"},
    {"DeviceGetVIDPID", 215, "D7 00 00 00 04 00 00 00 | 01 00 00 00", [](ISkyloWrapper& w) { int o[8] = {-5, -5, -5, -5, -5, -5, -5, -5}; const int r = w.DeviceGetVIDPID(1, &o[0], &o[1]); return Show(r, o[0], o[1]); }, {{"0B 00 00 00 0C 00 00 00 0D 00 00 00", R"(11 12 13)"}}, R"(0 0 0)"},
    {"Connect", 211, "D3 00 00 00 04 00 00 00 | 01 00 00 00", [](ISkyloWrapper& w) { return Show(w.Connect(1)); }, {{"FF FF FF FF", R"(0xffffffffffffffff)"}, {"00 00 00 80", R"(0xffffffff80000000)"}, {"0C 00 00 00", R"(0xc)"}}, R"(0x0)"},
    {"IsConnected", 212, "D4 00 00 00 08 00 00 00 | 88 77 66 55 00 00 00 00", [](ISkyloWrapper& w) { return Show(w.IsConnected(h)); }, {{"02", R"(true)"}}, R"(false)"},
    {"Disconnect", 213, "D5 00 00 00 08 00 00 00 | 88 77 66 55 00 00 00 00", [](ISkyloWrapper& w) { return Show(w.Disconnect(h)); }, {{"02", R"(true)"}}, R"(false)"},
    {"RefreshDevicesCount", 0, "", [](ISkyloWrapper& w) { return Show(w.RefreshDevicesCount()); }, {}, R"(0)"},
    {"CameraSerial", 301, "2D 01 00 00 08 00 00 00 | 88 77 66 55 00 00 00 00", [](ISkyloWrapper& w) { int o[8] = {-5, -5, -5, -5, -5, -5, -5, -5}; const int r = w.CameraSerial(h, &o[0], &o[1]); return Show(r, o[0], o[1]); }, {{"0B 00 00 00 0C 00 00 00 0D 00 00 00", R"(11 12 13)"}}, R"(7 0 0)"},
    {"ColourProperties", 302, "2E 01 00 00 08 00 00 00 | 88 77 66 55 00 00 00 00", [](ISkyloWrapper& w) { int o[8] = {-5, -5, -5, -5, -5, -5, -5, -5}; const int r = w.ColourProperties(h, reinterpret_cast<CORVANCOLOURTYPE*>(&o[0]), &o[1], &o[2], &o[3], &o[4]); return Show(r, o[0], o[1], o[2], o[3], o[4]); }, {{"0B 00 00 00 0C 00 00 00 0D 00 00 00 0E 00 00 00 0F 00 00 00 10 00 00 00", R"(11 12 13 14 15 16)"}}, R"(7 0 0 0 0 0)"},
    {"Properties", 303, "2F 01 00 00 08 00 00 00 | 88 77 66 55 00 00 00 00", [](ISkyloWrapper& w) { CORVANPROPERTIES p = Untouched(); const int r = w.Properties(h, &p); return Show(r, p); }, {{"0B 00 00 00 0C 00 00 00 0D 00 00 00 0E 00 00 00 00 00 C0 3F 00 00 20 40 0F 00 00 00 10 00 00 00 44 65 73 63 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 4D 61 6B 65 72 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00", R"(11 12 13 14 1.5 2.5 15 16 "Desc" "Maker")"}}, R"(7 -5 -5 -5 -5 -5 -5 -5 "untouched" "untouched")"},
    {"CameraConnectionState", 304, "30 01 00 00 08 00 00 00 | 88 77 66 55 00 00 00 00", [](ISkyloWrapper& w) { int s = -5; const int r = w.CameraConnectionState(h, reinterpret_cast<CORVANCONNECTIONSTATE*>(&s)); return Show(r, s); }, {{"0B 00 00 00 02 00 00 00", R"(11 2)"}, {"0B 00 00 00 09 00 00 00", R"(11 9)"}}, R"(7 5)"},
    {"Bin", 401, "91 01 00 00 10 00 00 00 | 88 77 66 55 02 00 00 00 03 00 00 00 00 00 00 00", [](ISkyloWrapper& w) { return Show(w.Bin(h, 2, 3)); }, {{"0B 00 00 00", R"(11)"}}, R"(7)"},
    {"GetBin", 402, "92 01 00 00 08 00 00 00 | 88 77 66 55 00 00 00 00", [](ISkyloWrapper& w) { int o[8] = {-5, -5, -5, -5, -5, -5, -5, -5}; const int r = w.GetBin(h, &o[0], &o[1]); return Show(r, o[0], o[1]); }, {{"0B 00 00 00 0C 00 00 00 0D 00 00 00", R"(11 12 13)"}}, R"(7 0 0)"},
    {"GetMaxBin", 403, "93 01 00 00 08 00 00 00 | 88 77 66 55 00 00 00 00", [](ISkyloWrapper& w) { int o[8] = {-5, -5, -5, -5, -5, -5, -5, -5}; const int r = w.GetMaxBin(h, &o[0], &o[1]); return Show(r, o[0], o[1]); }, {{"0B 00 00 00 0C 00 00 00 0D 00 00 00", R"(11 12 13)"}}, R"(7 0 0)"},
    {"GetSubframe", 404, "94 01 00 00 08 00 00 00 | 88 77 66 55 00 00 00 00", [](ISkyloWrapper& w) { int o[8] = {-5, -5, -5, -5, -5, -5, -5, -5}; const int r = w.GetSubframe(h, &o[0], &o[1], &o[2], &o[3]); return Show(r, o[0], o[1], o[2], o[3]); }, {{"0B 00 00 00 0C 00 00 00 0D 00 00 00 0E 00 00 00 0F 00 00 00", R"(11 12 13 14 15)"}}, R"(7 0 0 0 0)"},
    {"Subframe", 405, "95 01 00 00 18 00 00 00 | 88 77 66 55 02 00 00 00 03 00 00 00 04 00 00 00 05 00 00 00 00 00 00 00", [](ISkyloWrapper& w) { return Show(w.Subframe(h, 2, 3, 4, 5)); }, {{"0B 00 00 00", R"(11)"}}, R"(7)"},
    {"SubframePos", 406, "96 01 00 00 10 00 00 00 | 88 77 66 55 02 00 00 00 03 00 00 00 00 00 00 00", [](ISkyloWrapper& w) { return Show(w.SubframePos(h, 2, 3)); }, {{"0B 00 00 00", R"(11)"}}, R"(7)"},
    {"SubframeSize", 407, "97 01 00 00 10 00 00 00 | 88 77 66 55 04 00 00 00 05 00 00 00 00 00 00 00", [](ISkyloWrapper& w) { return Show(w.SubframeSize(h, 4, 5)); }, {{"0B 00 00 00", R"(11)"}}, R"(7)"},
    {"SetSubSample", 408, "98 01 00 00 09 00 00 00 | 88 77 66 55 01 00 00 00 00", [](ISkyloWrapper& w) { return Show(w.SetSubSample(h, true)); }, {{"0B 00 00 00", R"(11)"}}, R"(7)"},
    {"ContinuousExposingModeSupported", 409, "99 01 00 00 08 00 00 00 | 88 77 66 55 00 00 00 00", [](ISkyloWrapper& w) { return Show(w.ContinuousExposingModeSupported(h)); }, {{"02", R"(true)"}}, R"(false)"},
    {"GetContinuousExposingMode", 410, "9A 01 00 00 08 00 00 00 | 88 77 66 55 00 00 00 00", [](ISkyloWrapper& w) { return Show(w.GetContinuousExposingMode(h)); }, {{"02", R"(true)"}}, R"(false)"},
    {"SetContinuousExposingMode", 411, "9B 01 00 00 09 00 00 00 | 88 77 66 55 01 00 00 00 00", [](ISkyloWrapper& w) { return Show(w.SetContinuousExposingMode(h, true)); }, {{"0B 00 00 00", R"(11)"}}, R"(7)"},
    {"GetDarkMode", 412, "9C 01 00 00 08 00 00 00 | 88 77 66 55 00 00 00 00", [](ISkyloWrapper& w) { return Show(w.GetDarkMode(h)); }, {{"02", R"(true)"}}, R"(false)"},
    {"SetDarkMode", 413, "9D 01 00 00 09 00 00 00 | 88 77 66 55 01 00 00 00 00", [](ISkyloWrapper& w) { return Show(w.SetDarkMode(h, true)); }, {{"0B 00 00 00", R"(11)"}}, R"(7)"},
    {"SetPreview", 414, "9E 01 00 00 09 00 00 00 | 88 77 66 55 01 00 00 00 00", [](ISkyloWrapper& w) { return Show(w.SetPreview(h, true)); }, {{"0B 00 00 00", R"(11)"}}, R"(7)"},
    {"AutoAdjustBlackLevel", 415, "9F 01 00 00 09 00 00 00 | 88 77 66 55 01 00 00 00 00", [](ISkyloWrapper& w) { return Show(w.AutoAdjustBlackLevel(h, true)); }, {{"0B 00 00 00", R"(11)"}}, R"(7)"},
    {"PrechargeMode", 416, "A0 01 00 00 0C 00 00 00 | 88 77 66 55 06 00 00 00 00 00 00 00", [](ISkyloWrapper& w) { return Show(w.PrechargeMode(h, 6)); }, {{"0B 00 00 00", R"(11)"}}, R"(7)"},
    {"EightBitMode", 417, "A1 01 00 00 09 00 00 00 | 88 77 66 55 01 00 00 00 00", [](ISkyloWrapper& w) { return Show(w.EightBitMode(h, true)); }, {{"0B 00 00 00", R"(11)"}}, R"(7)"},
    {"GetEightBitMode", 418, "A2 01 00 00 08 00 00 00 | 88 77 66 55 00 00 00 00", [](ISkyloWrapper& w) { bool b = true; const int r = w.GetEightBitMode(h, &b); return Show(r, b); }, {{"0B 00 00 00 00", R"(11 false)"}, {"0C 00 00 00 02", R"(12 true)"}}, R"(7 false)"},
    {"StartOverlappedExposure", 419, "A3 01 00 00 08 00 00 00 | 88 77 66 55 00 00 00 00", [](ISkyloWrapper& w) { return Show(w.StartOverlappedExposure(h)); }, {{"0B 00 00 00", R"(11)"}}, R"(7)"},
    {"OverlappedExposureValid", 420, "A4 01 00 00 08 00 00 00 | 88 77 66 55 00 00 00 00", [](ISkyloWrapper& w) { return Show(w.OverlappedExposureValid(h)); }, {{"02", R"(true)"}}, R"(false)"},
    {"SetOverlappedExposureTime", 421, "A5 01 00 00 0C 00 00 00 | 88 77 66 55 00 00 20 40 00 00 00 00", [](ISkyloWrapper& w) { return Show(w.SetOverlappedExposureTime(h, 2.5f)); }, {{"0B 00 00 00", R"(11)"}}, R"(7)"},
    {"TriggeredExposure", 422, "A6 01 00 00 09 00 00 00 | 88 77 66 55 01 00 00 00 00", [](ISkyloWrapper& w) { return Show(w.TriggeredExposure(h, true)); }, {{"0B 00 00 00", R"(11)"}}, R"(7)"},
    {"GetProcessing", 423, "A7 01 00 00 08 00 00 00 | 88 77 66 55 00 00 00 00", [](ISkyloWrapper& w) { return Show(w.GetProcessing(h)); }, {{"0B 00 00 00", R"(11)"}}, R"(7)"},
    {"SetProcessing", 424, "A8 01 00 00 0C 00 00 00 | 88 77 66 55 06 00 00 00 00 00 00 00", [](ISkyloWrapper& w) { return Show(w.SetProcessing(h, 6)); }, {{"0B 00 00 00", R"(11)"}}, R"(7)"},
    {"StartExposure", 501, "F5 01 00 00 0C 00 00 00 | 88 77 66 55 00 00 20 40 00 00 00 00", [](ISkyloWrapper& w) { return Show(w.StartExposure(h, 2.5f)); }, {{"0B 00 00 00", R"(11)"}}, R"(7)"},
    {"StartExposureMS", 502, "F6 01 00 00 0C 00 00 00 | 88 77 66 55 06 00 00 00 00 00 00 00", [](ISkyloWrapper& w) { return Show(w.StartExposureMS(h, 6)); }, {{"0B 00 00 00", R"(11)"}}, R"(7)"},
    {"AbortExposure", 503, "F7 01 00 00 08 00 00 00 | 88 77 66 55 00 00 00 00", [](ISkyloWrapper& w) { return Show(w.AbortExposure(h)); }, {{"0B 00 00 00", R"(11)"}}, R"(7)"},
    {"StopExposure", 504, "F8 01 00 00 08 00 00 00 | 88 77 66 55 00 00 00 00", [](ISkyloWrapper& w) { return Show(w.StopExposure(h)); }, {{"0B 00 00 00", R"(11)"}}, R"(7)"},
    {"ImageReady", 505, "F9 01 00 00 08 00 00 00 | 88 77 66 55 00 00 00 00", [](ISkyloWrapper& w) { return Show(w.ImageReady(h)); }, {{"02", R"(true)"}}, R"(false)"},
    {"CameraState", 506, "FA 01 00 00 08 00 00 00 | 88 77 66 55 00 00 00 00", [](ISkyloWrapper& w) { return Show(w.CameraState(h)); }, {{"0B 00 00 00", R"(11)"}}, R"(7)"},
    {"ExposureTimeRemaining", 507, "FB 01 00 00 08 00 00 00 | 88 77 66 55 00 00 00 00", [](ISkyloWrapper& w) { return Show(w.ExposureTimeRemaining(h)); }, {{"00 00 C0 3F", R"(1.5)"}}, R"(0)"},
    {"DownloadPercent", 508, "FC 01 00 00 08 00 00 00 | 88 77 66 55 00 00 00 00", [](ISkyloWrapper& w) { return Show(w.DownloadPercent(h)); }, {{"0B 00 00 00", R"(11)"}}, R"(7)"},
    {"GetImageData", 509, "FD 01 00 00 08 00 00 00 | 88 77 66 55 00 00 00 00", [](ISkyloWrapper& w) { int o[8] = {-5, -5, -5, -5, -5, -5, -5, -5}; const int r = w.GetImageData(h, &o[0], &o[1], &o[2], &o[3], &o[4], &o[5]); return Show(r, o[0], o[1], o[2], o[3], o[4], o[5]); }, {{"0B 00 00 00 0C 00 00 00 0D 00 00 00 0E 00 00 00 0F 00 00 00 10 00 00 00 11 00 00 00", R"(11 12 13 14 15 16 17)"}}, R"(7 0 0 0 0 0 0)"},
    {"ImageBuffer", 510, "FE 01 00 00 08 00 00 00 | 88 77 66 55 00 00 00 00", [](ISkyloWrapper& w) { int count = -5; unsigned char buffer[4] = {0xEE, 0xEE, 0xEE, 0xEE}; w.ImageBuffer(h, &count, buffer); return Show(count, HexOf(buffer, 4)); }, {{"02 00 00 00 AA BB", R"(0 "EE EE EE EE")"}}, R"(0 "EE EE EE EE")"},
    {"LastExposureDuration", 511, "FF 01 00 00 08 00 00 00 | 88 77 66 55 00 00 00 00", [](ISkyloWrapper& w) { return Show(w.LastExposureDuration(h)); }, {{"00 00 C0 3F", R"(1.5)"}}, R"(0)"},
    {"LastStartTime", 512, "00 02 00 00 08 00 00 00 | 88 77 66 55 00 00 00 00", [](ISkyloWrapper& w) { char text[100] = "sentinel"; const bool r = w.LastStartTime(h, text); return Show(r, Quoted(text)); }, {{"00 00 00 00", R"(true "")"}, {"03 00 00 00 31 32 33", R"(true "123")"}}, R"(false "")"},
    {"LastStartTimeMilliseconds", 513, "01 02 00 00 08 00 00 00 | 88 77 66 55 00 00 00 00", [](ISkyloWrapper& w) { return Show(w.LastStartTimeMilliseconds(h)); }, {{"0B 00 00 00", R"(11)"}}, R"(7)"},
    {"ClearVReg", 514, "02 02 00 00 08 00 00 00 | 88 77 66 55 00 00 00 00", [](ISkyloWrapper& w) { return Show(w.ClearVReg(h)); }, {{"0B 00 00 00", R"(11)"}}, R"(7)"},
    {"Amplifier", 601, "59 02 00 00 09 00 00 00 | 88 77 66 55 01 00 00 00 00", [](ISkyloWrapper& w) { return Show(w.Amplifier(h, true)); }, {{"0B 00 00 00", R"(11)"}}, R"(7)"},
    {"GetAmplifierSwitched", 602, "5A 02 00 00 08 00 00 00 | 88 77 66 55 00 00 00 00", [](ISkyloWrapper& w) { return Show(w.GetAmplifierSwitched(h)); }, {{"02", R"(true)"}}, R"(false)"},
    {"SetAmplifierSwitched", 603, "5B 02 00 00 09 00 00 00 | 88 77 66 55 01 00 00 00 00", [](ISkyloWrapper& w) { return Show(w.SetAmplifierSwitched(h, true)); }, {{"0B 00 00 00", R"(11)"}}, R"(7)"},
    {"HasCameraSpecificOption", 701, "BD 02 00 00 0A 00 00 00 | 88 77 66 55 34 12 00 00 00 00", [](ISkyloWrapper& w) { return Show(w.HasCameraSpecificOption(h, 0x1234)); }, {{"02", R"(true)"}}, R"(false)"},
    {"CameraSpecificOptionGetData", 702, "BE 02 00 00 0A 00 00 00 | 88 77 66 55 34 12 40 00 00 00", [](ISkyloWrapper& w) { unsigned char d[64]; std::memset(d, 0xEE, sizeof d); int a = -5; const int r = w.CameraSpecificOptionGetData(h, 0x1234, d, 64, a); return Show(r, a, HexOf(d, 4)); }, {{"00 00 00 00 03 00 00 00 AA BB CC", R"(0 3 "AA BB CC EE")"}, {"03 00 00 00", R"(3 0 "EE EE EE EE")"}}, R"(7 0 "EE EE EE EE")"},
    {"CameraSpecificOptionSetData", 703, "BF 02 00 00 0D 00 00 00 | 88 77 66 55 02 01 03 00 00 00 AA BB CC", [](ISkyloWrapper& w) { unsigned char d[3] = {0xAA, 0xBB, 0xCC}; return Show(w.CameraSpecificOptionSetData(h, 0x0102, d, 3)); }, {{"0B 00 00 00", R"(11)"}}, R"(7)"},
    {"SetColumnRepairColumns", 801, "21 03 00 00 10 00 00 00 | 88 77 66 55 02 00 00 00 02 01 00 00 FF FF 00 00", [](ISkyloWrapper& w) { unsigned short c[2] = {0x0102, 0xFFFF}; return Show(w.SetColumnRepairColumns(h, 2, c)); }, {{"0B 00 00 00", R"(11)"}}, R"(7)"},
    {"GetColumnRepairColumns", 802, "22 03 00 00 08 00 00 00 | 88 77 66 55 00 00 00 00", [](ISkyloWrapper& w) { std::vector<unsigned short> c(ISkyloWrapper::ColumnCapacity, 0xEEEE); int n = -5; const int r = w.GetColumnRepairColumns(h, &n, c.data()); return Show(r, n, HexOf(c.data(), 3)); }, {{"00 00 00 00 02 00 00 00 05 00 01 00 FF FF FF FF", R"(0 2 "0005 FFFF EEEE")"}}, R"(7 0 "EEEE EEEE EEEE")"},
    {"ClearColumnRepairColumns", 803, "23 03 00 00 08 00 00 00 | 88 77 66 55 00 00 00 00", [](ISkyloWrapper& w) { return Show(w.ClearColumnRepairColumns(h)); }, {{"0B 00 00 00", R"(11)"}}, R"(7)"},
    {"SetColumnRepairFixColumns", 804, "24 03 00 00 09 00 00 00 | 88 77 66 55 01 00 00 00 00", [](ISkyloWrapper& w) { return Show(w.SetColumnRepairFixColumns(h, true)); }, {{"0B 00 00 00", R"(11)"}}, R"(7)"},
    {"GetColumnRepairFixColumns", 805, "25 03 00 00 08 00 00 00 | 88 77 66 55 00 00 00 00", [](ISkyloWrapper& w) { bool b = true; const int r = w.GetColumnRepairFixColumns(h, &b); return Show(r, b); }, {{"0B 00 00 00 00", R"(11 false)"}, {"0C 00 00 00 02", R"(12 true)"}}, R"(7 false)"},
    {"GetColumnRepairCanFixColumns", 806, "26 03 00 00 08 00 00 00 | 88 77 66 55 00 00 00 00", [](ISkyloWrapper& w) { bool b = true; const int r = w.GetColumnRepairCanFixColumns(h, &b); return Show(r, b); }, {{"0B 00 00 00 00", R"(11 false)"}, {"0C 00 00 00 02", R"(12 true)"}}, R"(7 false)"},
    {"CanInteractWithEEPROM", 0, "", [](ISkyloWrapper& w) { bool b = true; const int r = w.CanInteractWithEEPROM(h, &b); return Show(r, b); }, {}, R"(0 false)"},
    {"WriteToEEPROM", 0, "", [](ISkyloWrapper& w) { char key[] = "k"; const unsigned char bytes[2] = {1, 2}; return Show(w.WriteToEEPROM(h, key, 1, 2, bytes)); }, {}, R"(3)"},
    {"ReadFromEEPROM", 0, "", [](ISkyloWrapper& w) { char key[] = "k"; unsigned char bytes[2] = {1, 2}; return Show(w.ReadFromEEPROM(h, key, 1, 2, bytes)); }, {}, R"(3)"},
    {"FilterWheelInfo", 1001, "E9 03 00 00 08 00 00 00 | 88 77 66 55 00 00 00 00", [](ISkyloWrapper& w) { int o[8] = {-5, -5, -5, -5, -5, -5, -5, -5}; const int r = w.FilterWheelInfo(h, &o[0], &o[1], &o[2], &o[3]); return Show(r, o[0], o[1], o[2], o[3]); }, {{"0B 00 00 00 0C 00 00 00 0D 00 00 00 0E 00 00 00 0F 00 00 00", R"(11 12 13 14 15)"}}, R"(7 0 0 0 0)"},
    {"FilterWheelMove", 1002, "EA 03 00 00 0C 00 00 00 | 88 77 66 55 06 00 00 00 00 00 00 00", [](ISkyloWrapper& w) { return Show(w.FilterWheelMove(h, 6)); }, {{"0B 00 00 00", R"(11)"}}, R"(7)"},
    {"EFWIsPresent", 1003, "EB 03 00 00 04 00 00 00 | 01 00 00 00", [](ISkyloWrapper& w) { return Show(w.EFWIsPresent(1)); }, {{"02", R"(true)"}}, R"(false)"},
    {"EFWGetDeviceDetails", 1004, "EC 03 00 00 04 00 00 00 | 01 00 00 00", [](ISkyloWrapper& w) { int t = -5; char name[100] = "sentinel"; const int r = w.EFWGetDeviceDetails(1, reinterpret_cast<CORVANEFWTYPE*>(&t), name); return Show(r, t, Quoted(name)); }, {{"0B 00 00 00 02 00 00 00 03 00 00 00 57 68 31", R"(11 2 "Wh1")"}}, R"(7 -5 "")"},
    {"EFWConnect", 1005, "ED 03 00 00 04 00 00 00 | 01 00 00 00", [](ISkyloWrapper& w) { return Show(w.EFWConnect(1)); }, {{"88 77 66 55 44 33 22 11", R"(0x1122334455667788)"}}, R"(0x0)"},
    {"EFWIsConnected", 1006, "EE 03 00 00 08 00 00 00 | 88 77 66 55 00 00 00 00", [](ISkyloWrapper& w) { return Show(w.EFWIsConnected(h)); }, {{"02", R"(true)"}}, R"(false)"},
    {"EFWDisconnect", 1007, "EF 03 00 00 08 00 00 00 | 88 77 66 55 00 00 00 00", [](ISkyloWrapper& w) { return Show(w.EFWDisconnect(h)); }, {{"0B 00 00 00", R"(11)"}}, R"(7)"},
    {"EFWGetDetails", 1008, "F0 03 00 00 08 00 00 00 | 88 77 66 55 00 00 00 00", [](ISkyloWrapper& w) { int t = -5; char name[100] = "sentinel"; const int r = w.EFWGetDetails(h, reinterpret_cast<CORVANEFWTYPE*>(&t), name); return Show(r, t, Quoted(name)); }, {{"0B 00 00 00 02 00 00 00 03 00 00 00 57 68 31", R"(11 2 "Wh1")"}}, R"(7 -5 "")"},
    {"EFWNmrPosition", 1009, "F1 03 00 00 08 00 00 00 | 88 77 66 55 00 00 00 00", [](ISkyloWrapper& w) { int o[8] = {-5, -5, -5, -5, -5, -5, -5, -5}; const int r = w.EFWNmrPosition(h, &o[0]); return Show(r, o[0]); }, {{"0B 00 00 00 0C 00 00 00", R"(11 12)"}}, R"(7 0)"},
    {"EFWSetPosition", 1010, "F2 03 00 00 0C 00 00 00 | 88 77 66 55 06 00 00 00 00 00 00 00", [](ISkyloWrapper& w) { return Show(w.EFWSetPosition(h, 6)); }, {{"0B 00 00 00", R"(11)"}}, R"(7)"},
    {"EFWGetPosition", 1011, "F3 03 00 00 08 00 00 00 | 88 77 66 55 00 00 00 00", [](ISkyloWrapper& w) { int p = -5; bool m = true; const int r = w.EFWGetPosition(h, &p, &m); return Show(r, p, m); }, {{"0B 00 00 00 0C 00 00 00 00", R"(11 12 false)"}, {"0B 00 00 00 0C 00 00 00 03", R"(11 12 true)"}}, R"(7 0 false)"},
    {"CanUploadFirmware", 0, "", [](ISkyloWrapper& w) { return Show(w.CanUploadFirmware(h)); }, {}, R"(false)"},
    {"UploadFirmware", 0, "", [](ISkyloWrapper& w) { char path[] = "p"; char key[] = "k"; return Show(w.UploadFirmware(h, path, key)); }, {}, R"(5)"},
    {"GetGain", 1201, "B1 04 00 00 09 00 00 00 | 88 77 66 55 01 00 00 00 00", [](ISkyloWrapper& w) { int o[8] = {-5, -5, -5, -5, -5, -5, -5, -5}; const int r = w.GetGain(h, true, &o[0], &o[1]); return Show(r, o[0], o[1]); }, {{"0B 00 00 00 0C 00 00 00 0D 00 00 00", R"(11 12 13)"}}, R"(7 0 0)"},
    {"SetGain", 1202, "B2 04 00 00 11 00 00 00 | 88 77 66 55 01 07 00 00 00 FF FF FF FF 00 00 00 00", [](ISkyloWrapper& w) { return Show(w.SetGain(h, true, 7, -1)); }, {{"0B 00 00 00", R"(11)"}}, R"(7)"},
    {"GetGpioInformation", 1301, "15 05 00 00 08 00 00 00 | 88 77 66 55 00 00 00 00", [](ISkyloWrapper& w) { int o[8] = {-5, -5, -5, -5, -5, -5, -5, -5}; const int r = w.GetGpioInformation(h, &o[0], &o[1]); return Show(r, o[0], o[1]); }, {{"0B 00 00 00 0C 00 00 00 0D 00 00 00", R"(11 12 13)"}}, R"(7 0 0)"},
    {"SetGpioDirection", 1302, "16 05 00 00 0C 00 00 00 | 88 77 66 55 06 00 00 00 00 00 00 00", [](ISkyloWrapper& w) { return Show(w.SetGpioDirection(h, 6)); }, {{"0B 00 00 00", R"(11)"}}, R"(7)"},
    {"SetGpioValues", 1303, "17 05 00 00 0C 00 00 00 | 88 77 66 55 06 00 00 00 00 00 00 00", [](ISkyloWrapper& w) { return Show(w.SetGpioValues(h, 6)); }, {{"0B 00 00 00", R"(11)"}}, R"(7)"},
    {"Guide", 1401, "79 05 00 00 0C 00 00 00 | 88 77 66 55 06 00 00 00 00 00 00 00", [](ISkyloWrapper& w) { return Show(w.Guide(h, 6)); }, {{"0B 00 00 00", R"(11)"}}, R"(7)"},
    {"GuidePort", 1402, "7A 05 00 00 0C 00 00 00 | 88 77 66 55 06 00 00 00 00 00 00 00", [](ISkyloWrapper& w) { return Show(w.GuidePort(h, 6)); }, {{"0B 00 00 00", R"(11)"}}, R"(7)"},
    {"PulseGuide", 1403, "7B 05 00 00 10 00 00 00 | 88 77 66 55 02 00 00 00 03 00 00 00 00 00 00 00", [](ISkyloWrapper& w) { return Show(w.PulseGuide(h, 2, 3)); }, {{"0B 00 00 00", R"(11)"}}, R"(7)"},
    {"StopGuiding", 1404, "7C 05 00 00 08 00 00 00 | 88 77 66 55 00 00 00 00", [](ISkyloWrapper& w) { return Show(w.StopGuiding(h)); }, {{"0B 00 00 00", R"(11)"}}, R"(7)"},
    {"StopGuidingBeforeDownload", 1405, "7D 05 00 00 09 00 00 00 | 88 77 66 55 01 00 00 00 00", [](ISkyloWrapper& w) { return Show(w.StopGuidingBeforeDownload(h, true)); }, {{"0B 00 00 00", R"(11)"}}, R"(7)"},
    {"GetLensAperture", 1501, "DD 05 00 00 08 00 00 00 | 88 77 66 55 00 00 00 00", [](ISkyloWrapper& w) { int o[8] = {-5, -5, -5, -5, -5, -5, -5, -5}; const int r = w.GetLensAperture(h, &o[0]); return Show(r, o[0]); }, {{"0B 00 00 00 0C 00 00 00", R"(11 12)"}}, R"(7 0)"},
    {"GetLensFocus", 1502, "DE 05 00 00 08 00 00 00 | 88 77 66 55 00 00 00 00", [](ISkyloWrapper& w) { int o[8] = {-5, -5, -5, -5, -5, -5, -5, -5}; const int r = w.GetLensFocus(h, &o[0]); return Show(r, o[0]); }, {{"0B 00 00 00 0C 00 00 00", R"(11 12)"}}, R"(7 0)"},
    {"GetLensLimits", 1503, "DF 05 00 00 08 00 00 00 | 88 77 66 55 00 00 00 00", [](ISkyloWrapper& w) { int o[8] = {-5, -5, -5, -5, -5, -5, -5, -5}; const int r = w.GetLensLimits(h, &o[0], &o[1], &o[2], &o[3]); return Show(r, o[0], o[1], o[2], o[3]); }, {{"0B 00 00 00 0C 00 00 00 0D 00 00 00 0E 00 00 00 0F 00 00 00", R"(11 12 13 14 15)"}}, R"(7 0 0 0 0)"},
    {"InitializeLens", 1504, "E0 05 00 00 08 00 00 00 | 88 77 66 55 00 00 00 00", [](ISkyloWrapper& w) { return Show(w.InitializeLens(h)); }, {{"0B 00 00 00", R"(11)"}}, R"(7)"},
    {"SetLensAperture", 1505, "E1 05 00 00 0C 00 00 00 | 88 77 66 55 06 00 00 00 00 00 00 00", [](ISkyloWrapper& w) { return Show(w.SetLensAperture(h, 6)); }, {{"0B 00 00 00", R"(11)"}}, R"(7)"},
    {"SetLensFocus", 1506, "E2 05 00 00 0C 00 00 00 | 88 77 66 55 06 00 00 00 00 00 00 00", [](ISkyloWrapper& w) { return Show(w.SetLensFocus(h, 6)); }, {{"0B 00 00 00", R"(11)"}}, R"(7)"},
    {"CanControlShutter", 1601, "41 06 00 00 08 00 00 00 | 88 77 66 55 00 00 00 00", [](ISkyloWrapper& w) { bool b = true; const int r = w.CanControlShutter(h, &b); return Show(r, b); }, {{"0B 00 00 00 00", R"(11 false)"}, {"0C 00 00 00 02", R"(12 true)"}}, R"(7 false)"},
    {"OpenShutter", 1602, "42 06 00 00 08 00 00 00 | 88 77 66 55 00 00 00 00", [](ISkyloWrapper& w) { return Show(w.OpenShutter(h)); }, {{"0B 00 00 00", R"(11)"}}, R"(7)"},
    {"CloseShutter", 1603, "43 06 00 00 08 00 00 00 | 88 77 66 55 00 00 00 00", [](ISkyloWrapper& w) { return Show(w.CloseShutter(h)); }, {{"0B 00 00 00", R"(11)"}}, R"(7)"},
    {"CanSetShutterSpeed", 1604, "44 06 00 00 08 00 00 00 | 88 77 66 55 00 00 00 00", [](ISkyloWrapper& w) { bool b = true; const int r = w.CanSetShutterSpeed(h, &b); return Show(r, b); }, {{"0B 00 00 00 00", R"(11 false)"}, {"0C 00 00 00 02", R"(12 true)"}}, R"(7 false)"},
    {"GetShutterSpeed", 1605, "45 06 00 00 08 00 00 00 | 88 77 66 55 00 00 00 00", [](ISkyloWrapper& w) { int o[8] = {-5, -5, -5, -5, -5, -5, -5, -5}; const int r = w.GetShutterSpeed(h, &o[0]); return Show(r, o[0]); }, {{"0B 00 00 00 0C 00 00 00", R"(11 12)"}}, R"(7 0)"},
    {"SetShutterSpeed", 1606, "46 06 00 00 0C 00 00 00 | 88 77 66 55 06 00 00 00 00 00 00 00", [](ISkyloWrapper& w) { return Show(w.SetShutterSpeed(h, 6)); }, {{"0B 00 00 00", R"(11)"}}, R"(7)"},
    {"TemperatureSensorInfo", 1701, "A5 06 00 00 0C 00 00 00 | 88 77 66 55 06 00 00 00 00 00 00 00", [](ISkyloWrapper& w) { int o[8] = {-5, -5, -5, -5, -5, -5, -5, -5}; const int r = w.TemperatureSensorInfo(h, 6, &o[0]); return Show(r, o[0]); }, {{"0B 00 00 00 0C 00 00 00", R"(11 12)"}}, R"(7 0)"},
    {"SetCooling", 1702, "A6 06 00 00 0C 00 00 00 | 88 77 66 55 06 00 00 00 00 00 00 00", [](ISkyloWrapper& w) { return Show(w.SetCooling(h, 6)); }, {{"0B 00 00 00", R"(11)"}}, R"(7)"},
    {"SetCoolingPower", 1703, "A7 06 00 00 0C 00 00 00 | 88 77 66 55 06 00 00 00 00 00 00 00", [](ISkyloWrapper& w) { return Show(w.SetCoolingPower(h, 6)); }, {{"0B 00 00 00", R"(11)"}}, R"(7)"},
    {"CoolingInfo", 1704, "A8 06 00 00 08 00 00 00 | 88 77 66 55 00 00 00 00", [](ISkyloWrapper& w) { int o[8] = {-5, -5, -5, -5, -5, -5, -5, -5}; const int r = w.CoolingInfo(h, &o[0], &o[1], &o[2], &o[3], &o[4]); return Show(r, o[0], o[1], o[2], o[3], o[4]); }, {{"0B 00 00 00 0C 00 00 00 0D 00 00 00 0E 00 00 00 0F 00 00 00 10 00 00 00", R"(11 12 13 14 15 16)"}}, R"(7 0 0 0 0 0)"},
    {"CoolerWarmUp", 1705, "A9 06 00 00 08 00 00 00 | 88 77 66 55 00 00 00 00", [](ISkyloWrapper& w) { return Show(w.CoolerWarmUp(h)); }, {{"0B 00 00 00", R"(11)"}}, R"(7)"},
    {"GetWindowHeaterPower", 1706, "AA 06 00 00 08 00 00 00 | 88 77 66 55 00 00 00 00", [](ISkyloWrapper& w) { int o[8] = {-5, -5, -5, -5, -5, -5, -5, -5}; const int r = w.GetWindowHeaterPower(h, &o[0]); return Show(r, o[0]); }, {{"0B 00 00 00 0C 00 00 00", R"(11 12)"}}, R"(7 0)"},
    {"SetWindowHeaterPower", 1707, "AB 06 00 00 0C 00 00 00 | 88 77 66 55 06 00 00 00 00 00 00 00", [](ISkyloWrapper& w) { return Show(w.SetWindowHeaterPower(h, 6)); }, {{"0B 00 00 00", R"(11)"}}, R"(7)"},
};
// clang-format on

void PrintTo(const Row& row, std::ostream* out)
{
    *out << row.name;
}

// Names each instance after its operation, so a failure reads as Bin or GetGain instead of an
// index, and one operation can be picked with a test filter.
std::string RowName(const testing::TestParamInfo<Row>& info)
{
    return info.param.name;
}

// Runs the four parameterized tests below once per row. A test starts the service, takes a
// wrapper, sets the row's reply with Answer, runs the row's call and compares the string it
// returns; OnlyRequest then checks what reached the service. Answer has to come before the call,
// and OnlyRequest after it.
class CommandTableTest : public VexaTest::SkyloWrapperFixture,
                         public testing::WithParamInterface<Row>
{
protected:
    // The row's method answers payload from now on.
    void Answer(const std::string& payload)
    {
        // Decoded once and captured by value, since the handler runs later, while the wrapper
        // waits for its reply. An empty string gives a reply of zero bytes, which is different
        // from a service that doesn't answer.
        const RawBytes bytes = Raw::Hex(payload);
        Service().SetHandler(GetParam().method,
                             [bytes](const SimRemoteCall&) { return std::optional(bytes); });
    }

    // The one request the row sent, as "header bytes 5-12 | payload"; the frame's fixed bytes
    // are checked on the way.
    std::string OnlyRequest()
    {
        // Takes the service's record of requests since it was last cleared. More than one entry
        // would mean that the operation asked twice or sent something extra.
        const auto sent = Sent();
        EXPECT_EQ(sent.size(), 1u);
        // The expectation above doesn't stop the function, and an ASSERT can't be used where a
        // value is returned. Leaving here keeps sent[0] from being read when nothing was sent; the
        // empty string then fails the caller's comparison too.
        if (sent.size() != 1)
            return "";
        // A frame is five fixed bytes, the method (4), the payload length (4), the payload and two
        // closing bytes. An operation without arguments therefore makes a frame of 15 bytes.
        const RawBytes& raw = sent[0].raw;
        EXPECT_EQ(Raw::ToHex(RawBytes(raw.begin(), raw.begin() + 5)), "23 01 00 00 00");
        // Measured from the end, because the payload's length differs from row to row.
        EXPECT_EQ(Raw::ToHex(RawBytes(raw.end() - 2, raw.end())), "0D 0A");
        // Bytes 5 to 12 are the method and length. The bar is always added but the blank after it
        // just with a payload, so APIVersion gives "65 00 00 00 00 00 00 00 |" without a trailing
        // blank, as its row has it.
        std::string text = Raw::ToHex(RawBytes(raw.begin() + 5, raw.begin() + 13)) + " |";
        if (!sent[0].payload.empty())
            text += " " + Raw::ToHex(sent[0].payload);
        return text;
    }
};

// The main check of a row: for each prepared reply, both the answer and the exact bytes of the
// request. The request must be the same whatever the service replies.
TEST_P(CommandTableTest, SendsItsRequestAndReadsEveryOutputOfTheReply)
{
    const Row& row = GetParam();
    StartService();
    SkyloWrapper& wrapper = ConnectedWrapper();
    // These operations have a fixed answer, kept in the no-reply column, and the wrapper gives it
    // even when connected.
    if (row.method == 0) {
        EXPECT_EQ(row.call(wrapper), row.noReply);
        EXPECT_TRUE(Sent().empty()) << "answered without traffic";
        return;
    }
    for (const ReplyCase& reply : row.replies) {
        SCOPED_TRACE(reply.payload);
        // Drops the request of the previous reply, which OnlyRequest would otherwise count as a
        // second one. It has to happen before the call.
        Service().ClearRecords();
        Answer(reply.payload);
        // The call comes before OnlyRequest, since the request exists only once the operation has
        // run.
        EXPECT_EQ(row.call(wrapper), reply.answer);
        EXPECT_EQ(OnlyRequest(), row.request);
    }
}

// The service does answer here, but with no bytes, so the wrapper has to notice that the layout is
// missing and not read outputs from nothing.
TEST_P(CommandTableTest, AnEmptyReplyGivesTheNoReplyColumn)
{
    const Row& row = GetParam();
    StartService();
    SkyloWrapper& wrapper = ConnectedWrapper();
    // Method 0 has no request to answer, so no handler is set for it.
    if (row.method != 0)
        Answer("");
    EXPECT_EQ(row.call(wrapper), row.noReply);
    // Exactly one request shows two things: the answer didn't come from a shortcut that skipped
    // the service, and an unusable reply isn't followed by a second attempt.
    EXPECT_EQ(Sent().size(), row.method == 0 ? 0u : 1u);
}

// The closest a reply can come to being complete. An operation must then give up all its outputs,
// even those whose bytes did arrive: GetBin with 11 bytes gives 7 0 0, not 11 12 and a broken
// third value.
TEST_P(CommandTableTest, AReplyOneByteShortOfItsLayoutGivesTheNoReplyColumn)
{
    // Each row's first reply holds exactly its layout (its counted items included).
    const Row& row = GetParam();
    // Ends the test for this row and reports it as skipped; such a row has no replies, so the
    // front() below would have no element to return.
    if (row.method == 0)
        GTEST_SKIP() << "answered without traffic";
    StartService();
    SkyloWrapper& wrapper = ConnectedWrapper();
    // DeviceName shows the effect on a counted item: its reply is a flag, a count of 3 and "ABC",
    // 8 bytes. Cut to 7, the count promises 3 characters and 2 are present, so the answer is false
    // and an empty text, not "AB".
    RawBytes full = Raw::Hex(row.replies.front().payload);
    // Must stop the test, because pop_back on an empty vector is undefined.
    ASSERT_FALSE(full.empty());
    full.pop_back();
    // Turned back into hex because Answer takes the notation of the rows.
    Answer(Raw::ToHex(full));
    EXPECT_EQ(row.call(wrapper), row.noReply);
}

// The service is running, so a wrapper that tried to connect would succeed and be counted. That
// makes the zero below meaningful: the wrapper doesn't go looking for a service it wasn't given.
TEST_P(CommandTableTest, UnconfiguredItAnswersTheNoReplyColumnWithoutTraffic)
{
    const Row& row = GetParam();
    StartService();
    // A wrapper that hasn't been configured, in contrast to ConnectedWrapper in the other tests.
    SkyloWrapper& wrapper = NewWrapper();
    EXPECT_EQ(row.call(wrapper), row.noReply);
    // Checked after the call, since the operation itself must not bring the wrapper into the
    // initialised state.
    EXPECT_FALSE(wrapper.IsInit());
    EXPECT_EQ(Service().ConnectionsAccepted(), 0);
}

// Creates one instance per row for each TEST_P, named for example
// EveryOperation/CommandTableTest.AnEmptyReplyGivesTheNoReplyColumn/Bin.
INSTANTIATE_TEST_SUITE_P(EveryOperation, CommandTableTest, testing::ValuesIn(Rows), RowName);

// Looks at the table itself and needs no service or wrapper. It guards against gaps that the tests
// above can't see, since they run just the rows that exist.
TEST(CommandTable, CoversEverySlotAndEachMethodOnce)
{
    std::set<int> methods;
    int sent = 0;
    for (const Row& row : Rows) {
        // Rows answered by the wrapper itself share the number 0 and would count as duplicates.
        if (row.method == 0)
            continue;
        ++sent;
        // insert reports false in second when the number is already there, so a method copied from
        // another row is named in the failure.
        EXPECT_TRUE(methods.insert(row.method).second) << row.name;
    }
    // Slots 3 to 117 inclusive are 117 - 3 + 1 = 115 operations.
    EXPECT_EQ(std::size(Rows), 115u) << "slots 3 to 117";
    // Six rows are answered without traffic: RefreshDevicesCount, the three EEPROM operations and
    // the two firmware ones. That leaves 115 - 6 = 109.
    EXPECT_EQ(sent, 109);
    // Equality checks both directions: a row the cameras don't know fails, and so does a method
    // they answer that has no row. The range is built from two calls of Methods(), so both must
    // refer to the same container.
    EXPECT_EQ(methods,
              std::set<int>(VexaSim::SimRemoteCameras::Methods().begin(),
                            VexaSim::SimRemoteCameras::Methods().end()))
        << "the simulated cameras answer exactly the table's methods";
    // The device numbers run from 209 to 211 with this gap, so a row that takes 210 is a slip in
    // numbering.
    EXPECT_EQ(methods.count(210), 0u) << "210 is not used";
}

}   // namespace
