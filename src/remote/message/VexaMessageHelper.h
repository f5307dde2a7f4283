#pragma once

#include <string>
#include <vector>

#include "VexaExport.h"
#include "remote/message/IVexaMessage.h"

namespace VexaCore {

// Readers of payload items. Each reads at *position and moves it past the item.
//
// The payload comes from the peer, so every reader is bounded: by GetDataLength() for a
// message (never by its header's NmrBytes: a kept copy of a reply has NmrBytes 0), by size()
// for a vector, and by the capacity of a caller's buffer. A read fails when the position is
// negative or outside the payload, when the item's 4-byte count does not fit, or when the count
// is negative or larger than what remains; an item that does not fit a caller's buffer is
// refused, never cut.
//
// A failed read sets *position to -1, and every reader fails at once on a negative position,
// so one check after a series of reads is enough. After a failure, text readers answer an
// empty text, byte readers answer nullptr (or leave the buffer untouched) with *count 0, and
// ReadVector leaves the vector empty.
//
// Buffers these readers allocate come from new[] and are freed by the caller with delete[].
class VEXA_API VexaMessageHelper
{
public:
    VexaMessageHelper() = delete;

    // A new zero-terminated copy of a text item (n + 1 bytes); "" after a failure.
    static char* ReadText(const IVexaMessage* message, int* position);
    // The text and its terminator into buffer, which holds capacity bytes (needs n + 1 <=
    // capacity); returns buffer, "" in it after a failure when capacity allows.
    static char* ReadText(const IVexaMessage* message, int* position, char* buffer, int capacity);
    // The text's n characters.
    static void ReadString(const IVexaMessage* message, int* position, std::string& text);
    // As the first ReadText, over a raw byte vector.
    static char* ReadText(const std::vector<char>* bytes, int* position);

    // A bytes item: *count := n, and a new buffer of the n bytes (nullptr when n is 0).
    static char* ReadBytes(const IVexaMessage* message, int* count, int* position);
    static char* ReadBytes(const std::vector<char>* bytes, int* count, int* position);
    // A bytes item into buffer, which holds capacity bytes (needs n <= capacity).
    static void ReadBytes(const IVexaMessage* message, unsigned char* buffer, int capacity,
                          int* count, int* position);

    // A 4-byte count n, then n bytes appended to the emptied vector. (The vector builder writes
    // an 8-byte count; the two are not each other's inverse.)
    static void ReadVector(const IVexaMessage* message, int* position, std::vector<char>& bytes);
};

}   // namespace VexaCore
