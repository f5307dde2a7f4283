/*
 * Decodes length-prefixed items from a message or a raw byte vector. Both sources are first
 * reduced to a pointer and a length, then LocateItem checks the item's bounds, the reader copies
 * the bytes out, and Advance moves the caller's position past them. Since the position is the only
 * state between calls, items must be read in the order they were written, and a position of -1
 * carries a failure through the rest of the series.
 */
#include "remote/message/VexaMessageHelper.h"

#include <climits>
#include <cstring>

#include "remote/message/LittleEndian.h"

namespace VexaCore {

namespace {

// The bytes a reader may look at.
struct Payload
{
    const char* data = nullptr;
    int length = 0;
};

Payload PayloadOf(const IVexaMessage* message)
{
    // Missing data always goes with length 0, so LocateItem fails on its 4-byte check before it
    // touches the null pointer.
    if (message == nullptr || message->GetData() == nullptr || message->GetDataLength() <= 0)
        return {};
    return {message->GetData(), message->GetDataLength()};
}

Payload PayloadOf(const std::vector<char>* bytes)
{
    if (bytes == nullptr || bytes->empty())
        return {};
    const size_t size = bytes->size();
    // Positions are ints, so a longer vector is readable only up to INT_MAX bytes.
    return {bytes->data(), size > static_cast<size_t>(INT_MAX) ? INT_MAX : static_cast<int>(size)};
}

// Where an item's n bytes lie; the position is not moved until the caller has taken them.
struct Item
{
    bool ok = false;
    const char* bytes = nullptr;
    int count = 0;
};

// Reads the 4-byte count at *position and checks that the item lies within the payload and
// holds at most maxCount bytes. A failure sets *position to -1.
Item LocateItem(const Payload& payload, int* position, int maxCount)
{
    // Without a position there is nowhere to record the failure, so it shows only in the reader's
    // result.
    if (position == nullptr)
        return {};
    const int at = *position;
    // The range tests come first, so the subtraction can neither overflow nor go negative.
    if (at < 0 || at > payload.length || payload.length - at < 4) {
        *position = -1;
        return {};
    }
    const int count = LittleEndian::ReadInt32(payload.data + at);
    const int remaining = payload.length - at - 4;
    // In a payload of 10 bytes read from position 0, 6 bytes remain after the count: a count of 6
    // passes and moves the position to 10, while 7 fails. A further read at 10 finds no room for a
    // count and fails too.
    if (count < 0 || count > remaining || count > maxCount) {
        *position = -1;
        return {};
    }
    return {true, payload.data + at + 4, count};
}

void Advance(int* position, const Item& item)
{
    *position += 4 + item.count;
}

char* EmptyText()
{
    // Allocated even for a single zero, so that the caller can use delete[] on success and failure
    // alike.
    return new char[1]{'\0'};
}

char* NewText(const Payload& payload, int* position)
{
    // The limit of INT_MAX - 1 leaves room for the terminator.
    const Item item = LocateItem(payload, position, INT_MAX - 1);
    if (!item.ok)
        return EmptyText();
    char* text = new char[static_cast<size_t>(item.count) + 1];
    if (item.count > 0)
        std::memcpy(text, item.bytes, static_cast<size_t>(item.count));
    text[item.count] = '\0';
    Advance(position, item);
    return text;
}

char* NewBytes(const Payload& payload, int* count, int* position)
{
    const Item item = LocateItem(payload, position, INT_MAX);
    // Set before the early returns, so the caller never sees a stale count.
    if (count != nullptr)
        *count = item.ok ? item.count : 0;
    if (!item.ok)
        return nullptr;
    Advance(position, item);
    // An empty item also gives nullptr, but its position has already moved on by 4; only a
    // position of -1 marks a failure.
    if (item.count == 0)
        return nullptr;
    char* bytes = new char[static_cast<size_t>(item.count)];
    std::memcpy(bytes, item.bytes, static_cast<size_t>(item.count));
    return bytes;
}

}   // namespace

char* VexaMessageHelper::ReadText(const IVexaMessage* message, int* position)
{
    return NewText(PayloadOf(message), position);
}

char* VexaMessageHelper::ReadText(const IVexaMessage* message, int* position, char* buffer,
                                  int capacity)
{
    if (buffer == nullptr || capacity < 0)
        capacity = 0;
    // One byte is kept for the terminator: a capacity of 5 admits 4 characters, and a capacity of
    // 0 makes the limit -1, which refuses even an empty text.
    const Item item = LocateItem(PayloadOf(message), position, capacity - 1);
    if (!item.ok) {
        if (capacity > 0)
            buffer[0] = '\0';
        return buffer;
    }
    if (item.count > 0)
        std::memcpy(buffer, item.bytes, static_cast<size_t>(item.count));
    buffer[item.count] = '\0';
    Advance(position, item);
    return buffer;
}

void VexaMessageHelper::ReadString(const IVexaMessage* message, int* position, std::string& text)
{
    const Item item = LocateItem(PayloadOf(message), position, INT_MAX);
    if (!item.ok) {
        text.clear();
        return;
    }
    // The explicit length keeps zero bytes inside the text, which a plain C string copy would stop
    // at.
    text.assign(item.bytes, static_cast<size_t>(item.count));
    Advance(position, item);
}

char* VexaMessageHelper::ReadText(const std::vector<char>* bytes, int* position)
{
    return NewText(PayloadOf(bytes), position);
}

char* VexaMessageHelper::ReadBytes(const IVexaMessage* message, int* count, int* position)
{
    return NewBytes(PayloadOf(message), count, position);
}

char* VexaMessageHelper::ReadBytes(const std::vector<char>* bytes, int* count, int* position)
{
    return NewBytes(PayloadOf(bytes), count, position);
}

void VexaMessageHelper::ReadBytes(const IVexaMessage* message, unsigned char* buffer, int capacity,
                                  int* count, int* position)
{
    if (buffer == nullptr || capacity < 0)
        capacity = 0;
    // No terminator is added here, so an item may fill the whole buffer, and an empty item
    // succeeds even with capacity 0.
    const Item item = LocateItem(PayloadOf(message), position, capacity);
    if (count != nullptr)
        *count = item.ok ? item.count : 0;
    if (!item.ok)
        return;
    if (item.count > 0)
        std::memcpy(buffer, item.bytes, static_cast<size_t>(item.count));
    Advance(position, item);
}

void VexaMessageHelper::ReadVector(const IVexaMessage* message, int* position,
                                   std::vector<char>& bytes)
{
    // Emptied before the item is located, so old contents do not survive a failed read.
    bytes.clear();
    const Item item = LocateItem(PayloadOf(message), position, INT_MAX);
    if (!item.ok)
        return;
    bytes.assign(item.bytes, item.bytes + item.count);
    Advance(position, item);
}

}   // namespace VexaCore
