#pragma once

#include <atomic>

#include "VexaExport.h"
#include "exposure/records/IDownloadInfo.h"

namespace VexaCore {

// The abort flag of the exposure thread's downloads. A caller's thread aborts while the
// download polls on the exposure thread, so the flag is atomic; an abort is seen by the next
// poll on any thread.
class VEXA_API DownloadInfo : public IDownloadInfo
{
public:
    DownloadInfo() = default;
    DownloadInfo(const DownloadInfo&) = delete;
    DownloadInfo& operator=(const DownloadInfo&) = delete;

    bool HasAborted() const override { return aborted_.load() != 0; }
    void Abort() { aborted_.store(1); }
    void Reset() { aborted_.store(0); }

private:
    std::atomic<int> aborted_{0};
};

}   // namespace VexaCore
