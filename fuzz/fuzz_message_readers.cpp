// Reads a fuzzed payload with up to 32 fuzzed reader calls, once as a parsed message over an
// exact-size heap block and once as a VexaMessage copy of it (the form kept replies take), with
// fuzzed capacities and exact-size output buffers, so that AddressSanitizer sees any access past
// either. Both views must give the same answers; a position must stay within -1..length and a
// count within what remained. VexaMessageReader::Set runs on the payload as a raw frame.
//
// Input layout (FuzzedDataProvider takes integers from the end): the last 2 bytes are the
// payload length L (0..4096), taken from the front of the data; then, from the end again, up
// to 32 calls: an operation (1 byte, 0..8) and, for the operations that need one, a capacity or
// a position (2 bytes each).

#include <fuzzer/FuzzedDataProvider.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "remote/message/VexaMessage.h"
#include "remote/message/VexaMessageHelper.h"
#include "remote/message/VexaMessageReader.h"
#include "remote/message/VexaParsedMessage.h"

using namespace VexaCore;

namespace {

enum Operation
{
    kReadText,
    kReadTextIntoBuffer,
    kReadString,
    kReadTextOfVector,
    kReadBytes,
    kReadBytesOfVector,
    kReadBytesIntoBuffer,
    kReadVector,
    kMovePosition,
};

// What one call answered, comparable between the two views.
struct Answer
{
    int position;
    int count;
    std::string item;
    bool operator==(const Answer&) const = default;
};

void Fail(const char* what, int before, int after, int count, int length)
{
    std::fprintf(stderr, "%s: position %d -> %d, count %d, length %d\n", what, before, after, count,
                 length);
    std::abort();
}

std::string TakeOwned(char* owned, size_t count)
{
    std::string s = owned == nullptr ? std::string() : std::string(owned, count);
    delete[] owned;
    return s;
}

Answer Call(int op, int capacity, const IVexaMessage* message, const std::vector<char>* vector,
            int position)
{
    Answer a{position, -1, {}};
    switch (op) {
        case kReadText: {
            char* text = VexaMessageHelper::ReadText(message, &a.position);
            a.item = TakeOwned(text, std::strlen(text));
            break;
        }
        case kReadTextIntoBuffer: {
            std::unique_ptr<char[]> buffer(capacity > 0 ? new char[static_cast<size_t>(capacity)]
                                                        : nullptr);
            if (capacity > 0)
                std::memset(buffer.get(), 'x', static_cast<size_t>(capacity));
            VexaMessageHelper::ReadText(message, &a.position, buffer.get(), capacity);
            if (capacity > 0)
                a.item.assign(buffer.get(), strnlen(buffer.get(), static_cast<size_t>(capacity)));
            break;
        }
        case kReadString:
            VexaMessageHelper::ReadString(message, &a.position, a.item);
            break;
        case kReadTextOfVector: {
            char* text = VexaMessageHelper::ReadText(vector, &a.position);
            a.item = TakeOwned(text, std::strlen(text));
            break;
        }
        case kReadBytes: {
            char* bytes = VexaMessageHelper::ReadBytes(message, &a.count, &a.position);
            a.item = TakeOwned(bytes, a.count > 0 ? static_cast<size_t>(a.count) : 0);
            break;
        }
        case kReadBytesOfVector: {
            char* bytes = VexaMessageHelper::ReadBytes(vector, &a.count, &a.position);
            a.item = TakeOwned(bytes, a.count > 0 ? static_cast<size_t>(a.count) : 0);
            break;
        }
        case kReadBytesIntoBuffer: {
            std::unique_ptr<unsigned char[]> buffer(
                capacity > 0 ? new unsigned char[static_cast<size_t>(capacity)] : nullptr);
            VexaMessageHelper::ReadBytes(message, buffer.get(), capacity, &a.count, &a.position);
            if (a.count > 0)
                a.item.assign(reinterpret_cast<char*>(buffer.get()), static_cast<size_t>(a.count));
            break;
        }
        case kReadVector: {
            std::vector<char> bytes{'o', 'l', 'd'};
            VexaMessageHelper::ReadVector(message, &a.position, bytes);
            a.item.assign(bytes.begin(), bytes.end());
            a.count = static_cast<int>(bytes.size());
            break;
        }
        default:
            break;
    }
    return a;
}

void Check(const Answer& a, int before, int length)
{
    if (a.position < -1 || a.position > length)
        Fail("position left the payload", before, a.position, a.count, length);
    if (a.position == -1) {
        if (a.count > 0 || !a.item.empty())
            Fail("a failed read answered something", before, a.position, a.count, length);
        return;
    }
    // A successful read moved past a 4-byte count and at most what remained after it.
    const int taken = a.position - before - 4;
    if (before < 0 || taken < 0 || taken > length - before - 4)
        Fail("a read took more than remained", before, a.position, a.count, length);
    if (a.count != -1 && a.count != taken)
        Fail("count differs from the bytes taken", before, a.position, a.count, length);
    if (static_cast<int>(a.item.size()) > taken)
        Fail("item longer than its bytes", before, a.position, a.count, length);
}

}   // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    FuzzedDataProvider provider(data, size);
    const int wanted = provider.ConsumeIntegralInRange<int>(0, 4096);
    const std::vector<char> bytes = provider.ConsumeBytes<char>(static_cast<size_t>(wanted));
    const int length = static_cast<int>(bytes.size());

    std::unique_ptr<char[]> block(length > 0 ? new char[static_cast<size_t>(length)] : nullptr);
    if (length > 0)
        std::memcpy(block.get(), bytes.data(), static_cast<size_t>(length));
    VexaParsedMessage parsed;
    parsed.Set(1, 2, length, block.get());
    const VexaMessage kept(static_cast<const IVexaMessage*>(&parsed));
    if (kept.GetDataLength() != length)
        std::abort();
    std::vector<char> vector(bytes);
    vector.shrink_to_fit();

    VexaMessageReader reader;
    reader.Set(&vector);
    const bool frame = length >= 13;
    if ((reader.GetPosition() == 13) != frame ||
        (!frame && (reader.GetID1() != -1 || reader.GetID2() != -1)))
        std::abort();

    int position = 0;
    for (int call = 0; call < 32 && provider.remaining_bytes() > 0; ++call) {
        const int op = provider.ConsumeIntegralInRange<int>(kReadText, kMovePosition);
        if (op == kMovePosition) {
            position = provider.ConsumeIntegralInRange<int>(-2, 4200);
            continue;
        }
        const int capacity = op == kReadTextIntoBuffer || op == kReadBytesIntoBuffer
            ? provider.ConsumeIntegralInRange<int>(-1, 4200)
            : 0;
        const Answer fromParsed = Call(op, capacity, &parsed, &vector, position);
        const Answer fromKept = Call(op, capacity, &kept, &vector, position);
        if (!(fromParsed == fromKept))
            Fail("the two views disagree", position, fromParsed.position, fromParsed.count, length);
        if (position < 0 && fromParsed.position != -1)
            Fail("a read after a failure succeeded", position, fromParsed.position,
                 fromParsed.count, length);
        if (position >= -1)
            Check(fromParsed, position, length);
        position = fromParsed.position;
    }
    return 0;
}
