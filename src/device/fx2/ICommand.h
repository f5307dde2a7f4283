#pragma once

#include "VexaExport.h"

namespace VexaCore {

// One command frame for an FX2 camera: its bytes and their count.
class VEXA_API ICommand
{
public:
    virtual ~ICommand() = default;

    virtual int GetDataLength() const = 0;
    virtual const unsigned char* GetData() const = 0;
};

} // namespace VexaCore
