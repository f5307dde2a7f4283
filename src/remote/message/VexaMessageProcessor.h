#pragma once

#include "VexaExport.h"
#include "core/containers/VexaList.h"
#include "core/time/StopWatch.h"
#include "remote/message/IVexaMessageProcessor.h"
#include "remote/message/IVexaMessageProcessorClass.h"
#include "remote/message/IVexaMessageStats.h"

namespace VexaCore {

// Routes a received message to the first registered class whose ID() is its ClassID. Meant
// for a host that serves the protocol: a derived class registers its classes (borrowed; they
// must outlive it) while it sets itself up. Nothing here locks.
class VEXA_API VexaMessageProcessor : public IVexaMessageProcessor, public IVexaMessageStats
{
public:
    VexaMessageProcessor() = default;
    VexaMessageProcessor(const VexaMessageProcessor&) = delete;
    VexaMessageProcessor& operator=(const VexaMessageProcessor&) = delete;
    virtual ~VexaMessageProcessor() = default;

    // The chosen class's answer; false, without logging, when no class has the ClassID.
    bool Process(const IVexaMessage* message) override;
    // Milliseconds since the last Process (or construction).
    int TimeSinceLastMessage() const override;

protected:
    void AddClass(IVexaMessageProcessorClass* processorClass);

private:
    StopWatch sinceMessage_;
    VexaList<IVexaMessageProcessorClass*> classes_;
};

}   // namespace VexaCore
