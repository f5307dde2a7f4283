/*
 * Encodes each header field as soon as it changes, so reading the header bytes needs no separate
 * step. Byte 0 holds the marker, the class id starts at 1, the method id at 5 and the payload
 * count at 9, each id and count taking four bytes.
 */
#include "remote/message/VexaMessageHeader.h"

#include "remote/message/LittleEndian.h"

namespace VexaCore {

VexaMessageHeader::VexaMessageHeader()
{
    bytes_[0] = '#';
    LittleEndian::WriteInt32(bytes_ + 1, classId_);
    LittleEndian::WriteInt32(bytes_ + 5, methodId_);
    LittleEndian::WriteInt32(bytes_ + 9, nmrBytes_);
}

bool VexaMessageHeader::IsTheSameAs(int classId, int methodId) const
{
    return classId_ == classId && methodId_ == methodId;
}

bool VexaMessageHeader::IsTheSameAs(const IVexaMessageHeader* other) const
{
    return other != nullptr && IsTheSameAs(other->GetClassID(), other->GetMethodID());
}

void VexaMessageHeader::Set(int classId, int methodId)
{
    classId_ = classId;
    methodId_ = methodId;
    LittleEndian::WriteInt32(bytes_ + 1, classId_);
    LittleEndian::WriteInt32(bytes_ + 5, methodId_);
    // A new pair of ids voids the old count, so SetNmrBytes has to follow Set.
    SetNmrBytes(0);
}

void VexaMessageHeader::SetNmrBytes(int nmrBytes)
{
    nmrBytes_ = nmrBytes;
    LittleEndian::WriteInt32(bytes_ + 9, nmrBytes_);
}

}   // namespace VexaCore
