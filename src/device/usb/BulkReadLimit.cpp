/*
 * Keeps the read limit in one atomic, rounded before it is stored, so readers get whole granules.
 */
#include "device/usb/BulkReadLimit.h"

#include <atomic>

namespace VexaCore {

namespace {
constinit std::atomic<int> g_bulkReadLimit{BulkReadLimit::Default};
}

int BulkReadLimit::Get()
{
    return g_bulkReadLimit.load(std::memory_order_relaxed);
}

void BulkReadLimit::Set(int bytes)
{
    // 10000 becomes 9216; 500, zero and negative values become 1024.
    int limit = bytes < Granule ? Granule : bytes - bytes % Granule;
    g_bulkReadLimit.store(limit, std::memory_order_relaxed);
}

} // namespace VexaCore
