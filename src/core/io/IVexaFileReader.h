#pragma once

#include <string>

#include "VexaExport.h"
#include "core/io/IVexaStreamReader.h"

namespace VexaCore {

// A stream reader over a file that can also deliver text lines. Never deleted through this
// interface.
class VEXA_API IVexaFileReader : public IVexaStreamReader
{
public:
    // The next line without its line feed and without trailing blanks, CRs and tabs; "" with
    // EndOfFile() set once nothing at all can be read.
    virtual std::string ReadLine() = 0;
    virtual bool EndOfFile() const = 0;

protected:
    ~IVexaFileReader() = default;
};

} // namespace VexaCore
