/*
 * Serialises a bridge command header byte by byte, so the result depends on neither host byte
 * order nor struct padding.
 */
#include "device/usb/BulkCommandHeader.h"

namespace VexaCore {

namespace {

void PutLittleEndian(unsigned char* out, uint32_t value, int bytes)
{
    // The low byte goes first: 0x1234 in two bytes becomes 0x34, 0x12.
    for (int i = 0; i < bytes; ++i)
        out[i] = static_cast<unsigned char>(value >> (8 * i));
}

} // namespace

void BulkCommandHeader::Encode(unsigned char* out) const
{
    out[0] = command;
    out[1] = sequence;
    out[2] = replyWanted ? 0xFF : 0x00;
    out[3] = subCode;
    PutLittleEndian(out + 4, value, 2);
    PutLittleEndian(out + 6, value2, 2);
    PutLittleEndian(out + 8, inLength, 4);
    PutLittleEndian(out + 12, outLength, 4);
}

} // namespace VexaCore
