/*
 * Picks the method for a message already routed to this class, by a search in list order on the
 * MethodID.
 */
#include "remote/message/VexaMessageProcessorClass.h"

#include "core/diagnostics/DebugHelper.h"

namespace VexaCore {

VexaMessageProcessorClass::VexaMessageProcessorClass(int id, IVexaMessageSender* sender)
    : id_(id), sender_(sender)
{}

bool VexaMessageProcessorClass::Process(const IVexaMessage* message)
{
    if (message == nullptr || message->GetHeader() == nullptr)
        return false;
    const int methodId = message->GetHeader()->GetMethodID();
    DebugHelper::App()->WriteLine("ProcessMessage: %d", methodId);
    // The first match ends the search, so a second method with the same ID is never reached.
    for (int i = 0; i < methods_.Count(); ++i) {
        IVexaMessageProcessorMethod* method = methods_.Get(i);
        if (method->ID() == methodId)
            return method->Process(message);
    }
    return false;
}

void VexaMessageProcessorClass::AddMethod(IVexaMessageProcessorMethod* method)
{
    // A null is dropped here because Process calls ID() on each entry without checking it.
    if (method != nullptr)
        methods_.Add(method);
}

}   // namespace VexaCore
