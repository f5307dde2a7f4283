/*
 * Decodes a frame's three header integers once, in Set, and keeps only a pointer to the bytes.
 */
#include "remote/message/VexaMessageReader.h"

#include <cstddef>

#include "remote/message/LittleEndian.h"
#include "remote/message/VexaMessageHeader.h"

namespace VexaCore {

void VexaMessageReader::Set(const std::vector<char>* frame)
{
    if (frame == nullptr ||
        frame->size() < static_cast<size_t>(VexaMessageHeader::HeaderBytesLength)) {
        frame_ = nullptr;
        classId_ = methodId_ = nmrBytes_ = position_ = -1;
        return;
    }
    frame_ = frame;
    const char* bytes = frame->data();
    // Byte 0 is the start byte, so the 4-byte integers begin at 1, 5 and 9; the last ends at byte
    // 12, just before the payload.
    classId_ = LittleEndian::ReadInt32(bytes + 1);
    methodId_ = LittleEndian::ReadInt32(bytes + 5);
    nmrBytes_ = LittleEndian::ReadInt32(bytes + 9);
    position_ = VexaMessageHeader::HeaderBytesLength;
}

}   // namespace VexaCore
