#pragma once

#include <atomic>

#include "VexaExport.h"
#include "camera/managers/ICorvanHandleGenerator.h"

namespace VexaCore {

// A pre-incremented counter: GetNext answers the counter's new value as the handle, so a
// generator started at 100 answers 101 first. Handles are never reused within its life; the
// counter is atomic, so managers on different threads may share one generator.
class VEXA_API CorvanHandleGenerator final : public ICorvanHandleGenerator
{
public:
    static constexpr int DefaultStart = 100;

    explicit CorvanHandleGenerator(int start = DefaultStart) : counter_(start) {}
    ~CorvanHandleGenerator() = default;
    CorvanHandleGenerator(const CorvanHandleGenerator&) = delete;
    CorvanHandleGenerator& operator=(const CorvanHandleGenerator&) = delete;

    void* GetNext() override;

private:
    std::atomic<int> counter_;
};

}   // namespace VexaCore
