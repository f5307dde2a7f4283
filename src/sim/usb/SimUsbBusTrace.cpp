/*
 * Hands out copies of the recorded calls and violations, and checks at the end of a run what was
 * left unreleased. The copies are made under mutex_, so they can be read while other threads go on
 * using the bus. CheckTeardown adds its findings to the same list of violations that the calls
 * write to.
 */
#include "sim/usb/SimUsbBus.h"

#include "sim/usb/SimUsbBusInternal.h"

namespace VexaSim {

using namespace BusDetail;

// --- Trace and violations ---

std::vector<SimCall> SimUsbBus::Trace() const
{
    std::lock_guard<std::mutex> hold(mutex_);
    return trace_;
}

std::vector<SimCall> SimUsbBus::Calls(SimCallKind kind) const
{
    std::lock_guard<std::mutex> hold(mutex_);
    std::vector<SimCall> calls;
    for (const SimCall& call : trace_)
        if (call.kind == kind)
            calls.push_back(call);
    return calls;
}

int SimUsbBus::CountCalls(SimCallKind kind) const
{
    // Takes no lock here: Calls locks mutex_, and one thread must not lock a std::mutex twice.
    return static_cast<int>(Calls(kind).size());
}

void SimUsbBus::ClearTrace()
{
    std::lock_guard<std::mutex> hold(mutex_);
    trace_.clear();
}

std::vector<SimViolation> SimUsbBus::Violations() const
{
    std::lock_guard<std::mutex> hold(mutex_);
    return violations_;
}

void SimUsbBus::ClearViolations()
{
    std::lock_guard<std::mutex> hold(mutex_);
    violations_.clear();
}

void SimUsbBus::AddViolation(const std::string& where, const std::string& reason)
{
    std::lock_guard<std::mutex> hold(mutex_);
    ViolationLocked(where, reason);
}

std::vector<SimViolation> SimUsbBus::CheckTeardown()
{
    std::lock_guard<std::mutex> hold(mutex_);
    if (checked_)
        return violations_;
    // Leftovers are added only once; later calls return the list as it stands, even after
    // ClearViolations.
    checked_ = true;
    for (const auto& context : contexts_)
        if (context->alive)
            ViolationLocked("teardown", "a context was not exited");
    for (const auto& handle : handles_)
        if (handle->open)
            ViolationLocked("teardown", "a handle of device " +
                                            std::to_string(handle->pointer->device) +
                                            " was left open");
    for (const auto& list : lists_)
        if (!list->freed)
            ViolationLocked("teardown", "a device list was not freed");
    // FreeTransfer erases the entry, so whatever is left here was not freed.
    for (size_t i = 0; i < transfers_.size(); ++i)
        ViolationLocked("teardown", "an asynchronous transfer was not freed");
    for (const auto& pointer : pointers_) {
        // Leaves out the references that the context, queued events and open handles account for.
        // With refs 3, a context reference, no events and one open handle, 3 - 1 - 0 - 1 gives 1
        // leaked.
        int held = pointer->refs - (pointer->contextRef ? 1 : 0) - pointer->eventRefs -
                   pointer->handleRefs;
        if (held > 0)
            ViolationLocked("teardown", std::to_string(held) + " reference(s) to device " +
                                            std::to_string(pointer->device) + " leaked");
    }
    return violations_;
}


} // namespace VexaSim
