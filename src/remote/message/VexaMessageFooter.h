/*
 * Closes a frame with two bytes from a string literal, whose static storage keeps the pointer
 * valid even after the footer object is gone.
 */
#pragma once

#include "VexaExport.h"
#include "remote/message/IVexaMessageFooter.h"

namespace VexaCore {

// The constant frame footer "\r\n".
class VEXA_API VexaMessageFooter : public IVexaMessageFooter
{
public:
    static constexpr int FooterBytesLength = 2;

    const char* GetFooterBytes() const override { return bytes_; }
    int GetFooterBytesLength() const override { return FooterBytesLength; }

private:
    const char* bytes_ = "\r\n";
};

}   // namespace VexaCore
