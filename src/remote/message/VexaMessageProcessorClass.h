#pragma once

#include "VexaExport.h"
#include "core/containers/VexaList.h"
#include "remote/message/IVexaMessageProcessorClass.h"
#include "remote/message/IVexaMessageProcessorMethod.h"
#include "remote/message/IVexaMessageSender.h"

namespace VexaCore {

// The handler of one ClassID: routes a message to the first registered method whose ID() is
// its MethodID. A derived class registers its methods (borrowed; they must outlive it) while it
// sets itself up, and sends its replies through the sender (borrowed). Nothing here locks.
class VEXA_API VexaMessageProcessorClass : public IVexaMessageProcessorClass
{
public:
    VexaMessageProcessorClass(int id, IVexaMessageSender* sender);
    VexaMessageProcessorClass(const VexaMessageProcessorClass&) = delete;
    VexaMessageProcessorClass& operator=(const VexaMessageProcessorClass&) = delete;
    virtual ~VexaMessageProcessorClass() = default;

    int ID() const override { return id_; }
    // Logs "ProcessMessage: <MethodID>", then the chosen method's answer; false when no method
    // has the MethodID.
    bool Process(const IVexaMessage* message) override;

protected:
    void AddMethod(IVexaMessageProcessorMethod* method);
    IVexaMessageSender* GetSender() const { return sender_; }

private:
    int id_;
    VexaList<IVexaMessageProcessorMethod*> methods_;
    IVexaMessageSender* sender_;
};

}   // namespace VexaCore
