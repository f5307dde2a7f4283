#pragma once

#include "core/containers/IVexaList.h"

namespace VexaCore {

// Comparisons and copies of the transports' name and serial texts, bounded by
// TransportTextSize. A null text counts as "".
struct TransportText
{
    // Copies text into a device field, cut to TransportTextSize::Field - 1 characters.
    static void CopyField(char* field, const char* text);
    // Copies text into a caller's buffer of TransportTextSize::Caller characters.
    static void CopyCaller(char* buffer, const char* text);
    // True when stored (a device field) equals text cut as a field would cut it.
    static bool FieldEquals(const char* stored, const char* text);
    // The rule of the device filters: true when text, within length characters (and its
    // terminator), contains one of texts, ignoring the case of ASCII letters. An empty text
    // is never allowed; empty listed texts match nothing.
    static bool ContainsAny(const IVexaList<const char*>& texts, const char* text, int length);
};

} // namespace VexaCore
