#pragma once

#include "VexaExport.h"
#include "remote/message/IMessageParser.h"

namespace VexaCore {

// The null parser: drops every byte. App is the one process-wide instance; it is never deleted,
// so an owner compares a parser with &MessageParserEmpty::App before deleting it.
class VEXA_API MessageParserEmpty : public IMessageParser
{
public:
    constexpr MessageParserEmpty() = default;

    void AddData(const char* bytes, int count) override;

    static MessageParserEmpty App;
};

}   // namespace VexaCore
