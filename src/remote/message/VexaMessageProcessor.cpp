/*
 * Finds the handler for a message by searching the registered classes in list order and passes its
 * answer straight back.
 */
#include "remote/message/VexaMessageProcessor.h"

namespace VexaCore {

bool VexaMessageProcessor::Process(const IVexaMessage* message)
{
    // Restarted before the checks, so a null message or one that no class takes also counts as the
    // last message.
    sinceMessage_.Reset();
    if (message == nullptr || message->GetHeader() == nullptr)
        return false;
    const int classId = message->GetHeader()->GetClassID();
    for (int i = 0; i < classes_.Count(); ++i) {
        IVexaMessageProcessorClass* processorClass = classes_.Get(i);
        if (processorClass->ID() == classId)
            return processorClass->Process(message);
    }
    return false;
}

int VexaMessageProcessor::TimeSinceLastMessage() const
{
    return sinceMessage_.EllapsedMS();
}

void VexaMessageProcessor::AddClass(IVexaMessageProcessorClass* processorClass)
{
    if (processorClass != nullptr)
        classes_.Add(processorClass);
}

}   // namespace VexaCore
