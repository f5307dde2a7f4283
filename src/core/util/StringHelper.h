#pragma once

#include <cstdarg>
#include <string>

#include "VexaExport.h"

namespace VexaCore {

// Operations on narrow, zero-terminated texts in fixed buffers. A null text counts as "" in
// every operation. Character classes are plain ASCII whatever the host's locale: printable is
// 0x20-0x7E, letters-or-digits are A-Z a-z 0-9, only a-z change case, and bytes from 0x80 up
// belong to no class.
class VEXA_API StringHelper
{
public:
    // True when both texts hold the same characters.
    static bool AreTheSame(const char* a, const char* b);

    // Copies src with its terminator; dst must be large enough. A null dst writes nothing.
    static void Copy(char* dst, const char* src);
    // Copies at most n characters of src (stopping at its terminator) and terminates dst after
    // them, so dst must hold n + 1 characters. n <= 0 gives "".
    static void Copy(char* dst, const char* src, int n);

    // A single pass over text: a running count of matched pattern characters rises on a match
    // and drops to 0 on a mismatch, and the mismatching character is not tried again as the
    // start of a new match. So "aab" is not found in "aaab" but is found in "xaab". Case is
    // compared after upper-casing when ignoreCase. A length <= 0 answers false.
    static bool Contains(const char* text, int textLength, const char* pattern, int patternLength,
                         bool ignoreCase);

    static int Length(const char* s);
    static char ToUpper(char c);

    // Index of the first printable (respectively letter-or-digit) character; the length of s
    // when there is none.
    static int FirstPrintable(const char* s);
    static int FirstAlnum(const char* s);

    // printf-style into dst: cut to size - 1 characters, always terminated; returns the number
    // of characters written. A null dst or size <= 0 writes nothing and returns 0. Every
    // bounded text of the system is formed here.
    static int FormatString(char* dst, int size, const char* format, ...)
        __attribute__((format(printf, 3, 4)));
    static int FormatStringV(char* dst, int size, const char* format, va_list args)
        __attribute__((format(printf, 3, 0)));
    // printf-style into a text of at most 499 characters.
    static std::string Format(const char* format, ...) __attribute__((format(printf, 1, 2)));

    // True when text begins with prefix (note the order: the prefix comes first); false when
    // text is shorter than prefix.
    static bool StartsWith(const char* prefix, const char* text);

    // scanf-style parsing of input; returns the number of fields converted, 0 also when input
    // ends before the first conversion.
    static int Scan(const char* input, const char* format, ...) __attribute__((format(scanf, 2, 3)));

    // Narrows wide text to its low bytes (unit & 0xFF), for identifiers that are plain ASCII in
    // practice. Copies up to the first unit whose low byte is 0, or up to srcUnits units when
    // srcUnits >= 0 (the source then need not be terminated), whichever comes first; writes at
    // most dstSize - 1 characters and always terminates. Returns the number of characters
    // written. A null dst or dstSize <= 0 writes nothing; a null src gives "".
    static int NarrowCopy(char* dst, int dstSize, const wchar_t* src, int srcUnits = -1);
    static int NarrowCopy(char* dst, int dstSize, const char16_t* src, int srcUnits = -1);
};

} // namespace VexaCore
