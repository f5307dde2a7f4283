#pragma once

#include "VexaExport.h"

namespace VexaCore {

class WindowMessageStandard;

// The process-wide exposure-ready message. Every standard exposure thread fires this one
// object, so the target set through any camera applies to all of them: the last Set wins. It
// is constant-initialised (all four values zero) and lives for the whole process.
class VEXA_API WindowMessage
{
public:
    static WindowMessageStandard* App();
};

}   // namespace VexaCore
