/*
 * Turns text into a byte vector and back, with the length carried by the vector and not by a
 * terminator.
 */
#include "exposure/buffers/ImageBufferMemoryHelper.h"

#include <algorithm>
#include <cstring>

namespace VexaCore {

namespace {

std::vector<char>& Bytes()
{
    static std::vector<char> bytes;
    return bytes;
}

}   // namespace

std::vector<char>* ImageBufferMemoryHelper::ToBytes(const char* text)
{
    std::vector<char>& bytes = Bytes();
    if (text == nullptr)
        bytes.clear();
    else
        bytes.assign(text, text + std::strlen(text));
    return &bytes;
}

void ImageBufferMemoryHelper::Decode(const std::vector<char>* bytes, char* out)
{
    if (out == nullptr)
        return;
    size_t length = 0;
    if (bytes != nullptr) {
        // Leaves room for the terminator: 150 bytes are cut to 99, and the zero goes to out[99].
        length = std::min(bytes->size(), static_cast<size_t>(TextSize - 1));
        // An empty vector may have a null data(), which memcpy must not be given.
        if (length > 0)
            std::memcpy(out, bytes->data(), length);
    }
    out[length] = '\0';
}

}   // namespace VexaCore
