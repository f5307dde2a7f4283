/*
 * Works on zero-terminated char strings without using the locale for case or character classes.
 * Most functions turn a null input string into an empty one through OrEmpty, so their loops need
 * no null checks. Length and the two First functions share one scan, both narrowing copies share
 * one template, and the formatting functions all end in the platform's FormatV.
 */
#include "core/util/StringHelper.h"

#include <cstdio>

#include "platform/PlatformText.h"

namespace VexaCore {

namespace {

const char* OrEmpty(const char* s)
{
    return s == nullptr ? "" : s;
}

bool IsPrintable(char c)
{
    auto u = static_cast<unsigned char>(c);
    return u >= 0x20 && u <= 0x7E;
}

bool IsAlnum(char c)
{
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9');
}

// Answers the index of the first match, or the string's length when nothing matches; Length relies
// on this by passing a test that never succeeds.
template <typename Predicate>
int FirstMatching(const char* s, Predicate matches)
{
    s = OrEmpty(s);
    int i = 0;
    while (s[i] != '\0' && !matches(s[i]))
        ++i;
    return i;
}

template <typename Unit>
int NarrowUnits(char* dst, int dstSize, const Unit* src, int srcUnits)
{
    if (dst == nullptr || dstSize <= 0)
        return 0;
    int written = 0;
    if (src != nullptr) {
        // One place is held back for the terminator. A negative srcUnits sets no limit on the
        // source, which must then contain a unit that ends the copy.
        while (written < dstSize - 1 && (srcUnits < 0 || written < srcUnits)) {
            // Only the low byte is kept, so 0x0141 becomes 'A', and a unit such as 0x0100 ends the
            // copy just as a real terminator does.
            auto low = static_cast<char>(static_cast<unsigned long>(src[written]) & 0xFFu);
            if (low == '\0')
                break;
            dst[written] = low;
            ++written;
        }
    }
    dst[written] = '\0';
    return written;
}

} // namespace

bool StringHelper::AreTheSame(const char* a, const char* b)
{
    a = OrEmpty(a);
    b = OrEmpty(b);
    while (*a != '\0' && *a == *b) {
        ++a;
        ++b;
    }
    // The loop stops at the first difference or at the end of a; the two characters are equal here
    // only if both strings ended together.
    return *a == *b;
}

// No size is passed: dst must have room for the whole of src and its terminator.
void StringHelper::Copy(char* dst, const char* src)
{
    if (dst == nullptr)
        return;
    src = OrEmpty(src);
    while ((*dst++ = *src++) != '\0') {
    }
}

// Up to n characters are copied and a terminator is always added, so dst needs n + 1 bytes. With n
// <= 0 only the terminator is written.
void StringHelper::Copy(char* dst, const char* src, int n)
{
    if (dst == nullptr)
        return;
    src = OrEmpty(src);
    int i = 0;
    for (; i < n && src[i] != '\0'; ++i)
        dst[i] = src[i];
    dst[i] = '\0';
}

bool StringHelper::Contains(const char* text, int textLength, const char* pattern, int patternLength,
                            bool ignoreCase)
{
    // The lengths decide where both texts end, so neither needs a terminator. An empty pattern
    // counts as not contained.
    if (text == nullptr || pattern == nullptr || textLength <= 0 || patternLength <= 0)
        return false;
    int matched = 0;
    for (int i = 0; i < textLength; ++i) {
        char t = text[i];
        char p = pattern[matched];
        if (ignoreCase) {
            t = ToUpper(t);
            p = ToUpper(p);
        }
        if (t != p) {
            matched = 0;
            continue;
        }
        if (++matched == patternLength)
            return true;
    }
    return false;
}

int StringHelper::Length(const char* s)
{
    return FirstMatching(s, [](char) { return false; });
}

char StringHelper::ToUpper(char c)
{
    // Only a to z change; accented letters and other bytes pass through as they are.
    return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c;
}

int StringHelper::FirstPrintable(const char* s)
{
    return FirstMatching(s, IsPrintable);
}

int StringHelper::FirstAlnum(const char* s)
{
    return FirstMatching(s, IsAlnum);
}

int StringHelper::FormatString(char* dst, int size, const char* format, ...)
{
    va_list args;
    va_start(args, format);
    int written = FormatStringV(dst, size, format, args);
    va_end(args);
    return written;
}

int StringHelper::FormatStringV(char* dst, int size, const char* format, va_list args)
{
    return Platform::PlatformText::FormatV(dst, size, format, args);
}

std::string StringHelper::Format(const char* format, ...)
{
    char text[500];
    va_list args;
    va_start(args, format);
    int written = FormatStringV(text, sizeof text, format, args);
    va_end(args);
    // The count serves as the string's length, so this depends on FormatStringV answering the
    // number of characters actually stored in text.
    return std::string(text, static_cast<size_t>(written));
}

bool StringHelper::StartsWith(const char* prefix, const char* text)
{
    prefix = OrEmpty(prefix);
    text = OrEmpty(text);
    // When text is the shorter one, its terminator differs from the prefix character, so the loop
    // returns before reading past the end. An empty prefix matches everything.
    for (; *prefix != '\0'; ++prefix, ++text)
        if (*text != *prefix)
            return false;
    return true;
}

// The arguments after format must be pointers whose types match its conversions, as for sscanf.
int StringHelper::Scan(const char* input, const char* format, ...)
{
    if (input == nullptr || format == nullptr)
        return 0;
    va_list args;
    va_start(args, format);
    int fields = std::vsscanf(input, format, args);
    va_end(args);
    // EOF (-1) means the input ended before the first conversion: no field was converted.
    return fields < 0 ? 0 : fields;
}

int StringHelper::NarrowCopy(char* dst, int dstSize, const wchar_t* src, int srcUnits)
{
    return NarrowUnits(dst, dstSize, src, srcUnits);
}

int StringHelper::NarrowCopy(char* dst, int dstSize, const char16_t* src, int srcUnits)
{
    return NarrowUnits(dst, dstSize, src, srcUnits);
}

} // namespace VexaCore
