/*
 * Bounds the transports' text copies and comparisons, so that a stored text and a fresh one are
 * cut alike before they are compared. The filter rule works on the original text instead, within
 * the length given.
 */
#include "device/hid/TransportText.h"

#include <cstring>

#include "core/util/StringHelper.h"
#include "device/hid/TransportTextSize.h"

namespace VexaCore {

void TransportText::CopyField(char* field, const char* text)
{
    StringHelper::Copy(field, text, TransportTextSize::Field - 1);
}

void TransportText::CopyCaller(char* buffer, const char* text)
{
    StringHelper::Copy(buffer, text, TransportTextSize::Caller - 1);
}

bool TransportText::FieldEquals(const char* stored, const char* text)
{
    // Sized as a device field, so CopyField cuts here exactly where it cut the stored text.
    char cut[TransportTextSize::Field];
    CopyField(cut, text);
    return StringHelper::AreTheSame(stored, cut);
}

bool TransportText::ContainsAny(const IVexaList<const char*>& texts, const char* text, int length)
{
    if (text == nullptr || length <= 0)
        return false;
    // Never past the terminator, whatever length says.
    int measured = static_cast<int>(strnlen(text, static_cast<size_t>(length)));
    // A positive length does not prove there is text: "" with length 10 measures 0 and is refused.
    if (measured == 0)
        return false;
    for (int i = 0; i < texts.Count(); ++i) {
        const char* pattern = texts.Get(i);
        int patternLength = StringHelper::Length(pattern);
        if (StringHelper::Contains(text, measured, pattern, patternLength, true))
            return true;
    }
    return false;
}

} // namespace VexaCore
