#pragma once

#include "VexaExport.h"

namespace VexaCore {

// The abort flag of a download, as the download polls it between chunks.
class VEXA_API IDownloadInfo
{
public:
    virtual ~IDownloadInfo() = default;
    virtual bool HasAborted() const = 0;
};

}   // namespace VexaCore
